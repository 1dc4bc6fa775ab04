package android.os;

/** Stand-in: what an intent's stream extra must be. */
public interface Parcelable {}

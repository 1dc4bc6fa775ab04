package android.content;

/** Stand-in: what the plug-in is given at set-up. */
public abstract class Context {}

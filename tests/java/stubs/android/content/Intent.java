package android.content;

import android.os.Parcelable;
import com.moolark.test.Calls;
import java.util.LinkedHashMap;
import java.util.Map;

/** Stand-in with the constants and builder methods a share intent uses. */
public class Intent {
  public static final String ACTION_SEND = "android.intent.action.SEND";
  public static final String ACTION_CHOOSER = "android.intent.action.CHOOSER";
  public static final String EXTRA_TEXT = "android.intent.extra.TEXT";
  public static final String EXTRA_STREAM = "android.intent.extra.STREAM";
  public static final String EXTRA_TITLE = "android.intent.extra.TITLE";
  public static final String EXTRA_INTENT = "android.intent.extra.INTENT";

  public String action;
  public String type;
  public final Map<String, Object> extras = new LinkedHashMap<>();

  public Intent() {
    Calls.add("Intent", "<init>");
    Calls.track(this);
  }

  /** The chooser's own intent: made by the system, not by the game, so not recorded. */
  private Intent(String action) {
    this.action = action;
    Calls.track(this);
  }

  public Intent setAction(String action) {
    Calls.add("Intent", "setAction", action);
    this.action = action;
    return this;
  }

  public Intent setType(String type) {
    Calls.add("Intent", "setType", type);
    this.type = type;
    return this;
  }

  public Intent putExtra(String name, String value) {
    Calls.add("Intent", "putExtra", name, value);
    extras.put(name, value);
    return this;
  }

  public Intent putExtra(String name, Parcelable value) {
    Calls.add("Intent", "putExtra", name, value);
    extras.put(name, value);
    return this;
  }

  /** "{action type {extra=value, ...}}", intents inside written the same way. */
  @Override
  public String toString() {
    return "{" + action + " " + type + " " + extras + "}";
  }

  public static Intent createChooser(Intent target, CharSequence title) {
    Calls.add("Intent", "createChooser", target, title == null ? null : title.toString());
    Intent chooser = new Intent(ACTION_CHOOSER);
    chooser.extras.put(EXTRA_INTENT, target);
    chooser.extras.put(EXTRA_TITLE, title);
    return chooser;
  }
}

package android.app;

import android.content.Context;
import android.content.Intent;
import com.moolark.test.Calls;

/** Stand-in host activity: records the intents it is asked to start. */
public class Activity extends Context {
  public static Intent lastStarted;

  public void startActivity(Intent intent) {
    Calls.add("Activity", "startActivity", intent);
    lastStarted = intent;
  }

  /** Forgets the last intent, so that a test can see whether the game keeps any alive. */
  public static void forget() {
    lastStarted = null;
  }
}

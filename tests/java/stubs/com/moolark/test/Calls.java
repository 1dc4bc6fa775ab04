package com.moolark.test;

import java.lang.ref.WeakReference;
import java.util.ArrayList;
import java.util.List;

/** What the stand-in classes were asked to do, one line a call, and which of their objects live. */
public final class Calls {
  private static final List<String> lines = new ArrayList<>();
  private static final List<WeakReference<Object>> tracked = new ArrayList<>();

  private Calls() {}

  /** Records "Owner.method(arg, arg)": strings as they are, objects by their class's simple name. */
  public static synchronized void add(String owner, String method, Object... args) {
    StringBuilder line = new StringBuilder(owner).append('.').append(method).append('(');
    for (int i = 0; i < args.length; ++i) {
      if (i > 0) line.append(", ");
      Object a = args[i];
      line.append(a == null ? "null" : a instanceof String || a instanceof Boolean ? a.toString() : a.getClass().getSimpleName());
    }
    lines.add(line.append(')').toString());
  }

  /** The lines recorded since the last take, joined by newlines. */
  public static synchronized String take() {
    String all = String.join("\n", lines);
    lines.clear();
    return all;
  }

  /** The string, a colon and its length in UTF-16 units: shows how a string crossed over. */
  public static String echo(String s) {
    return s + ":" + s.length();
  }

  public static synchronized void track(Object object) {
    tracked.add(new WeakReference<>(object));
  }

  /** How many tracked objects are still reachable after the collector has run. */
  public static synchronized int liveTracked() {
    for (int i = 0; i < 5; ++i) {
      System.gc();
      try {
        Thread.sleep(20);
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
    }
    int live = 0;
    for (WeakReference<Object> r : tracked) if (r.get() != null) ++live;
    return live;
  }
}

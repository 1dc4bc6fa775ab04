package android.net;

import android.os.Parcelable;
import com.moolark.test.Calls;
import java.io.File;

/** Stand-in: a file URI. */
public class Uri implements Parcelable {
  private final String path;

  private Uri(String path) {
    this.path = path;
    Calls.track(this);
  }

  public static Uri fromFile(File file) {
    Calls.add("Uri", "fromFile", file);
    return new Uri(file.getPath());
  }

  public String getPath() {
    return path;
  }

  @Override
  public String toString() {
    return "file://" + path;
  }
}

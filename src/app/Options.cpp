/*
 * Turns the argument list into an Options value or a one-line error. parseOptions walks the
 * arguments once: it splits off an attached value, checks the option's name, fetches the value and
 * passes it to that option's branch, which checks the range. The first bad argument ends the parse
 * with no partial result. When an option with a value is repeated the last one stands, except that
 * --screenshot adds an entry each time.
 */
#include "app/Options.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "engine/Format.h"
#include "engine/Platform.h"

namespace app {

const char* usageText() {
  return "usage: moolark [--headless] [--size WxH] [--assets DIR] [--data-dir DIR] [--lang LANGUAGE]\n"
         "               [--scene N] [--animal N] [--frames N] [--fixed-dt SECONDS]\n"
         "               [--replay FILE] [--record FILE] [--screenshot FRAME:FILE] [--dump-tree FILE]\n"
         "               [--audio-out FILE] [--ads MODE] [--parental-gate on|off] [--seed N] [--log FILE]\n"
         "       moolark --help | --version\n"
         "A value follows its option as the next argument or after '=': --size 540x960, --size=540x960.\n";
}

const char* programVersion() { return MOOLARK_VERSION; }

namespace {
// Succeeds when the whole text is one number: "12" passes, while "", " 12", "+12" and "12a" fail.
// A failed call may still have written to `out` ("12a" leaves 12 there), so callers must test the
// result before using the value.
template <class T>
bool parseNumber(const std::string& s, T& out) {
#ifndef __cpp_lib_to_chars
  // An older standard library (the browser build's) reads no floating point with from_chars;
  // strtof reads the same plain decimal forms once anything else is refused.
  if constexpr (std::is_floating_point_v<T>) {
    // strtof alone would also take leading spaces, a plus sign, hexadecimal, "inf" and "nan"; this
    // filter turns them away first.
    if (s.empty() || s[0] == '+' || s.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
    char* end = nullptr;
    // strtof sets errno on a range error but does not reset it on success, so an old ERANGE would
    // spoil the test below.
    errno = 0;
    const float value = std::strtof(s.c_str(), &end);
    if (end != s.c_str() + s.size() || errno == ERANGE) return false;
    out = value;
    return true;
  } else
#endif
  {
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
  }
}
// An argument as an error line shows it: quoted, one line, cut when long.
std::string quoted(const std::string& s) { return "'" + engine::printable(s, 80) + "'"; }

}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string* error) {
  Options o;
  auto fail = [&](const std::string& msg) {
    if (error) *error = msg;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    std::optional<std::string> attached;  // the value of --name=value
    // Splits at the first '=', so "--log=a=b" gives the name "--log" and the value "a=b". An
    // argument without the leading "--" is left whole, which makes "-h=1" an unknown option.
    if (const auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      attached = a.substr(eq + 1);
      a.resize(eq);
    }
    // Taking the next argument advances i, so the loop does not read it again as an option. It is
    // taken as it stands, even if it begins with "--". An attached value may be empty: "--assets="
    // yields "".
    auto value = [&](std::string& out) -> bool {
      if (attached) {
        out = *attached;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    const bool flag = a == "--headless" || a == "--help" || a == "-h" || a == "--version";
    if (flag && attached) return fail(a + ": takes no value, got " + quoted(*attached));
    std::string v;
    if (a == "--headless") {
      o.headless = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      o.help = true;
      continue;
    }
    if (a == "--version") {
      o.version = true;
      continue;
    }
    // A new option with a value needs its name here as well as a branch below. Checking names
    // before fetching the value makes a misspelt last argument report as unknown, not as lacking a
    // value.
    const bool known = a == "--size" || a == "--assets" || a == "--data-dir" || a == "--lang" || a == "--scene" ||
                       a == "--animal" || a == "--frames" || a == "--fixed-dt" || a == "--replay" || a == "--record" ||
                       a == "--screenshot" || a == "--dump-tree" || a == "--audio-out" || a == "--ads" ||
                       a == "--parental-gate" || a == "--seed" || a == "--log";
    if (!known) return fail("unknown option " + quoted(args[i]));
    if (!value(v)) return fail(a + ": needs a value");
    if (a == "--size") {
      // "540x960" splits at index 3 into 540 and 960. A capital X is not found, and "1x2x3" fails
      // because "2x3" is not a number.
      const auto x = v.find('x');
      int w = 0, h = 0;
      if (x == std::string::npos || !parseNumber(v.substr(0, x), w) || !parseNumber(v.substr(x + 1), h) || w < 16 ||
          h < 16 || w > 16384 || h > 16384)
        return fail("--size: expected WxH between 16 and 16384, got " + quoted(v));
      o.width = w;
      o.height = h;
    } else if (a == "--assets") o.assetDir = v;
    else if (a == "--data-dir") o.dataDir = v;
    else if (a == "--lang") {
      o.language = engine::languageNamed(v);
      if (o.language.empty()) {
        std::string names;
        for (const std::string& n : engine::languageNames()) names += (names.empty() ? "" : ", ") + n;
        return fail("--lang: no language " + quoted(v) + "; the names are " + names + " (in any letter case)");
      }
    } else if (a == "--scene") {
      if (!parseNumber(v, o.scene) || o.scene < 0) return fail("--scene: expected a scene index, got " + quoted(v));
    } else if (a == "--animal") {
      int n = 0;
      if (!parseNumber(v, n) || n < 1) return fail("--animal: expected an animal number from 1, got " + quoted(v));
      o.animal = n;
    } else if (a == "--frames") {
      long long n = 0;
      if (!parseNumber(v, n) || n < 1) return fail("--frames: expected a positive count, got " + quoted(v));
      o.frames = n;
    } else if (a == "--fixed-dt") {
      float s = 0;
      // NaN compares false with everything, so !(s > 0) refuses it where s <= 0 would let it
      // through; infinity fails s > 1.
      if (!parseNumber(v, s) || !(s > 0) || s > 1)
        return fail("--fixed-dt: expected seconds in (0, 1], got " + quoted(v));
      o.fixedDt = s;
    } else if (a == "--replay") o.replayFile = v;
    else if (a == "--record") o.recordFile = v;
    else if (a == "--dump-tree") o.dumpTreeFile = v;
    else if (a == "--audio-out") o.audioOutFile = v;
    else if (a == "--log") o.logFile = v;
    else if (a == "--ads") {
      if (v != "fill" && v != "nofill" && v != "fail" && v != "slow" && v != "off")
        return fail("--ads: expected fill, nofill, fail, slow or off, got " + quoted(v));
      o.adsMode = v;
    } else if (a == "--parental-gate") {
      if (v != "on" && v != "off") return fail("--parental-gate: expected on or off, got " + quoted(v));
      o.parentalGate = v == "on";
    } else if (a == "--seed") {
      // The seed is unsigned, so from_chars takes no minus sign and "-1" is refused instead of
      // wrapping round.
      if (!parseNumber(v, o.seed)) return fail("--seed: expected a whole number, got " + quoted(v));
    } else if (a == "--screenshot") {
      // The first colon ends the frame number, so the file name may hold more: "10:a:b.png" is
      // frame 10 and file "a:b.png".
      const auto colon = v.find(':');
      Screenshot s;
      if (colon == std::string::npos || !parseNumber(v.substr(0, colon), s.frame) || s.frame < 1 ||
          colon + 1 >= v.size())
        return fail("--screenshot: expected FRAME:FILE, got " + quoted(v));
      s.file = v.substr(colon + 1);
      o.screenshots.push_back(s);
    }
  }
  return o;
}

}  // namespace app

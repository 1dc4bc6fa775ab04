#pragma once
// The grown-ups' check in front of everything that leaves the game (share sheet, store and
// policy links). A button is put behind it in scene data ("gate" of a Button, pointing at the
// node of this component); code can ask it directly with request().
//
// The check: three digits written as words in the device language ("seven, two, five"), typed
// on a number pad, or on a keyboard (Backspace takes the last one back). A child who cannot
// read passes by chance once in a thousand tries, whichever keys it presses; each wrong try
// brings new digits, and the third wrong try in a row closes the check. The digits come from
// a generator of the gate's own, seeded from the system, so no run repeats another's. Passing
// runs the waiting click in that same frame; closing the check (its close button, or Back)
// drops it.
//
// The node carrying this component also carries its own Canvas (drawn over the scene); the
// dialog is built under it when the component wakes, hidden until asked for. In scene data:
//   { "name": "ParentalGate", "components": [
//       { "type": "Canvas", "referenceResolution": [1080, 1080], "screenMatchMode": "Expand",
//         "sortingOrder": 100 },
//       { "type": "ParentalGate", "required": true } ] }
//   ... { "type": "Button", "gate": "ParentalGate", "onClick": [ ... ] }
#include <functional>
#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/Random.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"
#include "engine/Task.h"
#include "engine/Ui.h"

class ParentalGate : public engine::ClickGate, public engine::BackKeyHandler {
 public:
  static constexpr int digitCount = 3;
  static constexpr int triesBeforeClosing = 3;

  /// The setting: false lets every click through unasked.
  bool required = true;
  /// Art; each defaults to the sprite of the same name under "ui/" when the scene gives none.
  std::shared_ptr<engine::Sprite> veilSprite, panelSprite, keySprite, slotSprite, closeSprite;

  /// Set by `--parental-gate off` for automated runs: every gate lets clicks through. Process
  /// wide, set once at start, before the first runtime.
  static inline bool forcedOff = false;

  void request(std::function<void()> pass) override;
  bool isOpen() const;
  /// The digits to type while open ("725"); "" when closed.
  const std::string& challenge() const { return challenge_; }
  /// One key of the pad; the third digit decides.
  void Enter(int digit);
  /// Takes the last digit entered back (a keyboard's Backspace).
  void EraseLast();
  /// Closes the check; the waiting click is dropped.
  void Cancel();
  /// Back while the check is open cancels it (and goes no further); closed, it is the game's.
  bool OnBackKey() override;

  void Awake() override;
  /// While open: the digits typed on a keyboard in this frame, and its Backspace.
  void Update() override;
  void OnDisable() override;
  static void reflect(engine::TypeBuilder<ParentalGate>& t);

  /// "seven, two, five" in `language` (a platform language name); English for unknown ones.
  static std::string digitsInWords(const std::string& digits, const std::string& language);

 private:
  void build();
  void newChallenge();
  void showEntered();
  engine::Task rejectTry();

  std::function<void()> pending_;
  std::string challenge_, entered_;
  bool rejecting_ = false;
  int wrongTries_ = 0;
  engine::Random random_;
  engine::Ref<engine::Node> dialog_, slots_;
  engine::Ref<engine::Text> title_, prompt_;
};

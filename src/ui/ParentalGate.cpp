/*
 * Holds a click's action back until digits shown as words have been entered as figures. request()
 * stores the action in pending_ and opens the dialog that Awake() built once, hidden. Key buttons
 * and the keyboard, which Update() reads, both end in Enter(), which compares entered_ with
 * challenge_ once all slots are full. A right answer closes the dialog and runs the action. A
 * wrong one starts rejectTry(), a timed task during which digits are ignored and after which a new
 * challenge is drawn. Too many wrong answers, the close button and the back key lead to Cancel(),
 * which drops the action.
 */
#include "ui/ParentalGate.h"

#include <array>
#include <cmath>
#include <random>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Platform.h"
#include "engine/Runtime.h"
#include "sound/SoundController.h"

namespace {

using engine::Vec2;

// The rows of kTexts fill these fields by position, so a new field belongs at the end with a
// default, like separator. The place of a word in digits is its value.
struct GateTexts {
  const char* language;
  const char* title;
  const char* prompt;  // followed by the digits in words
  std::array<const char*, 10> digits;
  const char* separator = ", ";
};

// English first: the fallback for a language without its own line.
const GateTexts kTexts[] = {
    {"English",
     "Ask a grown-up",
     "To go on, type the numbers:",
     {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"}},
    {"Russian",
     "Позови взрослого",
     "Чтобы продолжить, наберите цифры:",
     {"ноль", "один", "два", "три", "четыре", "пять", "шесть", "семь", "восемь", "девять"}},
    {"Ukrainian",
     "Поклич дорослого",
     "Щоб продовжити, наберіть цифри:",
     {"нуль", "один", "два", "три", "чотири", "п'ять", "шість", "сім", "вісім", "дев'ять"}},
    {"German",
     "Frag einen Erwachsenen",
     "Zum Weitermachen die Zahlen eingeben:",
     {"null", "eins", "zwei", "drei", "vier", "fünf", "sechs", "sieben", "acht", "neun"}},
    {"French",
     "Demande à un adulte",
     "Pour continuer, tapez les chiffres :",
     {"zéro", "un", "deux", "trois", "quatre", "cinq", "six", "sept", "huit", "neuf"}},
    {"Spanish",
     "Pide ayuda a un adulto",
     "Para continuar, escribe los números:",
     {"cero", "uno", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho", "nueve"}},
    {"Portuguese",
     "Peça a um adulto",
     "Para continuar, digite os números:",
     {"zero", "um", "dois", "três", "quatro", "cinco", "seis", "sete", "oito", "nove"}},
    {"Italian",
     "Chiedi a un adulto",
     "Per continuare, digita i numeri:",
     {"zero", "uno", "due", "tre", "quattro", "cinque", "sei", "sette", "otto", "nove"}},
    {"ChineseSimplified",
     "请叫大人来",
     "继续请输入数字：",
     {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"},
     "、"},
    {"Japanese",
     "おとなの人をよんでね",
     "続けるには数字を入力してください：",
     {"ゼロ", "いち", "に", "さん", "よん", "ご", "ろく", "なな", "はち", "きゅう"},
     "、"},
    {"Korean",
     "어른을 불러 주세요",
     "계속하려면 숫자를 입력하세요:",
     {"영", "일", "이", "삼", "사", "오", "육", "칠", "팔", "구"}},
};

const GateTexts& textsFor(const std::string& language) { return engine::byLanguage(kTexts, language); }

std::string deviceLanguage() { return engine::Runtime::get().system().deviceLanguage(); }

void playClick() {
  if (SoundController* sound = SoundController::Instance.get()) sound->Play("click", false);
}

// Both anchors sit on one point, so `size` is the node's real size and does not follow the parent.
// The parent owns the new node; the returned pointer only refers to it.
engine::Node* addNode(engine::Node& parent, const char* name, Vec2 anchor, Vec2 pivot, Vec2 pos, Vec2 size) {
  auto node = std::make_unique<engine::Node>(name);
  engine::RectTransform& l = node->layout();
  l.anchorMin = l.anchorMax = anchor;
  l.pivot = pivot;
  l.anchoredPosition = pos;
  l.sizeDelta = size;
  return parent.addChild(std::move(node));
}

// Anchors at opposite corners with a zero size delta make the node exactly as large as its parent.
engine::Node* addStretched(engine::Node& parent, const char* name) {
  engine::Node* n = addNode(parent, name, {0, 0}, {0.5f, 0.5f}, {}, {});
  n->layout().anchorMax = {1, 1};
  return n;
}

engine::Image* addImage(engine::Node& node, const std::shared_ptr<engine::Sprite>& sprite, bool takesRays = true) {
  auto* image = node.addComponent<engine::Image>();
  image->sprite = sprite;
  image->raycastTarget = takesRays;
  if (!sprite) image->color = {0.95f, 0.95f, 0.95f, 1};
  return image;
}

engine::Text* addText(engine::Node& node, float fontSize, engine::Color color, bool bold) {
  auto* text = node.addComponent<engine::Text>();
  text->fontSize = fontSize;
  text->color = color;
  text->bold = bold;
  return text;
}

constexpr engine::Color kInk{0.16f, 0.27f, 0.40f, 1};  // the rim's dark blue
constexpr engine::Color kWrong{0.85f, 0.25f, 0.2f, 1};

}  // namespace

// "407" in English gives "four, zero, seven". Characters other than digits are left out, which
// also keeps the table index within 0..9.
std::string ParentalGate::digitsInWords(const std::string& digits, const std::string& language) {
  const GateTexts& t = textsFor(language);
  std::string words;
  for (const char c : digits) {
    if (c < '0' || c > '9') continue;
    if (!words.empty()) words += t.separator;
    words += t.digits[static_cast<std::size_t>(c - '0')];
  }
  return words;
}

void ParentalGate::Awake() {
  // Two draws fill the 64-bit seed: one is shifted into the upper half, the other is mixed into
  // the lower. The widening cast must come before the shift, or the upper bits would be lost.
  random_.seed((static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}());
  auto& resources = engine::Runtime::get().resources();
  // A sprite set in scene data wins; the built-in path only fills an empty field. This has to
  // happen before build(), which hands the sprites to the images.
  auto orDefault = [&](std::shared_ptr<engine::Sprite>& sprite, const char* path) {
    if (!sprite) sprite = resources.sprite(path);
  };
  orDefault(veilSprite, "ui/dim");
  orDefault(panelSprite, "ui/gate_panel");
  orDefault(keySprite, "ui/gate_key");
  orDefault(slotSprite, "ui/gate_slot");
  orDefault(closeSprite, "ui/gate_close");
  build();
}

void ParentalGate::OnDisable() {
  // A gate that goes away (its scene unloads) leaves nothing waiting behind it.
  pending_ = nullptr;
}

void ParentalGate::build() {
  // Laid out for a canvas whose short side is 1080 units: the dialog fits any screen shape.
  auto dialogNode = std::make_unique<engine::Node>("dialog");
  // Switched off before it joins the tree, so the gate starts closed; isOpen() reads this same
  // flag.
  dialogNode->setActive(false);
  engine::Node& dialog = *node().addChild(std::move(dialogNode));
  dialog.layout().anchorMin = {0, 0};
  dialog.layout().anchorMax = {1, 1};
  dialog.layout().sizeDelta = {};
  dialog_ = &dialog;

  // The veil takes every touch that misses the panel, so nothing behind it reacts.
  addImage(*addStretched(dialog, "veil"), veilSprite);
  // 800 high: with its close button it stays on a landscape screen under a banner (918 units).
  engine::Node& panel = *addNode(dialog, "panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {980, 800});
  addImage(panel, panelSprite);

  // Title, prompt and slots hang from the panel's top and the keys stand on its bottom. The slots
  // end 418 units down (288 + 130) and the keys begin 440 down (800 - 36 - 324), so only 22 units
  // are free between them.
  engine::Node& title = *addNode(panel, "title", {0.5f, 1}, {0.5f, 1}, {0, -24}, {760, 100});
  title_ = addText(title, 60, kInk, true);
  title_->minFontSize = 40;  // "Frag einen Erwachsenen" on one line
  title_->keepWords = true;
  engine::Node& prompt = *addNode(panel, "prompt", {0.5f, 1}, {0.5f, 1}, {0, -128}, {880, 150});
  prompt_ = addText(prompt, 48, kInk, false);
  prompt_->richText = true;
  prompt_->minFontSize = 34;  // a long prompt on its own line, the digits on the next

  // The width is written out for three slots of 130 with gaps of 24; another digitCount needs
  // another width. Slots start every 154 units, so the third covers 308 to 438, the full width.
  engine::Node& slots = *addNode(panel, "slots", {0.5f, 1}, {0.5f, 1}, {0, -288}, {3 * 130 + 2 * 24, 130});
  slots_ = &slots;
  for (int i = 0; i < digitCount; ++i) {
    engine::Node& slot =
        *addNode(slots, ("slot" + std::to_string(i)).c_str(), {0, 0.5f}, {0, 0.5f}, {i * 154.0f, 0}, {130, 130});
    addImage(slot, slotSprite, false);
    // The digit has to stay the slot's first child, because showEntered() looks for the label
    // there.
    addText(*addStretched(slot, "digit"), 76, kInk, true);
  }

  // Two rows of five keys, 150 units (50 dp) each.
  engine::Node& keys = *addNode(panel, "keys", {0.5f, 0}, {0.5f, 0}, {0, 36}, {5 * 150 + 4 * 24, 2 * 150 + 24});
  for (int i = 0; i < 10; ++i) {
    // Keys run 1 to 9 and then 0, as on a phone: i = 9 gives digit 0 in column 4 of row 1, at
    // (696, -174) from the top left corner.
    const int digit = (i + 1) % 10;
    const int column = i % 5, row = i / 5;
    engine::Node& key = *addNode(keys, ("key" + std::to_string(digit)).c_str(), {0, 1}, {0, 1},
                                 {column * 174.0f, -row * 174.0f}, {150, 150});
    addImage(key, keySprite);
    addText(*addStretched(key, "label"), 80, kInk, true)->text = std::to_string(digit);
    // The digit is captured by value, since the loop variable is gone when the key is pressed.
    key.addComponent<engine::Button>()->addListener([this, digit] { Enter(digit); });
  }

  // The button's centre lies 24 units inside the panel's corner, so with half its size at 75 it
  // sticks out 51 units above and to the right.
  engine::Node& close = *addNode(panel, "close", {1, 1}, {0.5f, 0.5f}, {-24, -24}, {150, 150});
  addImage(close, closeSprite);
  close.addComponent<engine::Button>()->addListener([this] {
    playClick();
    Cancel();
  });
}

bool ParentalGate::isOpen() const { return dialog_ && dialog_->activeSelf(); }

// An empty action is ignored, and a gate that is not required or is forced off runs the action at
// once, within this call. Otherwise the call returns with the action waiting.
void ParentalGate::request(std::function<void()> pass) {
  if (!pass) return;
  if (!required || forcedOff || !dialog_) {
    if (required && !forcedOff)
      engine::log::write("ParentalGate", "'" + node().path() + "' has no dialog; letting the click through");
    pass();
    return;
  }
  pending_ = std::move(pass);  // the newest click is the one that waits
  // Wrong answers are counted per request, so they carry over from one challenge to the next but
  // not to another click.
  wrongTries_ = 0;
  const GateTexts& t = textsFor(deviceLanguage());
  if (title_) title_->text = t.title;
  newChallenge();
  dialog_->setActive(true);
}

void ParentalGate::newChallenge() {
  challenge_.clear();
  // Relies on range() leaving out its upper bound, as 10 would give a character after '9'. Digits
  // may repeat, and a leading zero counts because the challenge is kept as text.
  for (int i = 0; i < digitCount; ++i) challenge_ += static_cast<char>('0' + random_.range(0, 10));
  entered_.clear();
  const std::string language = deviceLanguage();
  if (prompt_)
    prompt_->text = std::string(textsFor(language).prompt) + "\n<b>" + digitsInWords(challenge_, language) + "</b>";
  showEntered();
}

// Redraws every slot from entered_, so it serves typing, erasing and clearing alike; slots beyond
// the entered digits become blank.
void ParentalGate::showEntered() {
  engine::Node* slots = slots_.get();
  if (!slots) return;
  for (int i = 0; i < digitCount && i < slots->childCount(); ++i) {
    engine::Node* slot = slots->child(i);
    engine::Text* digit = slot->childCount() ? slot->child(0)->getComponent<engine::Text>() : nullptr;
    if (!digit) continue;
    digit->text = i < static_cast<int>(entered_.size()) ? std::string(1, entered_[static_cast<std::size_t>(i)]) : "";
    digit->color = rejecting_ ? kWrong : kInk;
  }
}

// Digits that arrive while the dialog is closed or a wrong answer is still on show are dropped, so
// entered_ cannot grow past digitCount.
void ParentalGate::Enter(int digit) {
  if (!isOpen() || rejecting_ || digit < 0 || digit > 9) return;
  playClick();
  entered_ += static_cast<char>('0' + digit);
  showEntered();
  if (static_cast<int>(entered_.size()) < digitCount) return;
  if (entered_ != challenge_) {
    // The last permitted mistake closes the dialog at once, without the shake.
    if (++wrongTries_ >= triesBeforeClosing) Cancel();
    else startTask(rejectTry());
    return;
  }
  // The action is moved out and the gate fully reset before it runs, so an action that calls
  // request() again opens a fresh dialog whose pending_ and digits are not wiped afterwards.
  auto pass = std::move(pending_);
  pending_ = nullptr;
  challenge_.clear();
  entered_.clear();
  dialog_->setActive(false);
  if (pass) pass();
}

void ParentalGate::EraseLast() {
  if (!isOpen() || rejecting_ || entered_.empty()) return;
  playClick();
  entered_.pop_back();
  showEntered();
}

// The keyboard works beside the buttons. Backspace is handled before the text typed in the same
// frame.
void ParentalGate::Update() {
  if (!isOpen()) return;
  const engine::Input& input = engine::Runtime::get().input();
  if (input.keyDown(engine::Key::Backspace)) EraseLast();
  // ASCII digits, and the full-width ones of a Chinese or Japanese input method.
  const std::string& typed = input.typedText();
  // isOpen() is asked again for each character, because Enter() may close the dialog in the middle
  // of the text.
  for (std::size_t i = 0; i < typed.size() && isOpen(); ++i) {
    // Plain char may be signed, and then a byte such as 0xEF would compare as negative.
    const auto c = static_cast<unsigned char>(typed[i]);
    if (c >= '0' && c <= '9') {
      Enter(c - '0');
    } else if (c == 0xEF && i + 2 < typed.size() && static_cast<unsigned char>(typed[i + 1]) == 0xBC) {
      const auto last = static_cast<unsigned char>(typed[i + 2]);  // U+FF10..U+FF19: EF BC 90..99
      // The last byte carries the digit: a full-width 7 is EF BC 97, and 0x97 - 0x90 = 7.
      if (last >= 0x90 && last <= 0x99) Enter(last - 0x90);
      // With the loop's own step this passes all three bytes, also for a full-width character that
      // is no digit.
      i += 2;
    }
  }
}

engine::Task ParentalGate::rejectTry() {
  // Set before the redraw, which picks the colour by this flag, and it locks Enter() and
  // EraseLast() until the wait is over.
  rejecting_ = true;
  showEntered();
  if (engine::Node* slots = slots_.get()) {
    const engine::Vec2 rest = slots->layout().anchoredPosition;
    engine::Runtime::get()
        .tweens()
        .to(*slots, {0}, {1}, 0.4f,
            [slots, rest](const float* t) {
              // Three full swings that fade out: at t = 1/12 the row is 24 * 11/12 = 22 units to
              // the right, and at t = 1 the factor is 0, so it ends at its resting place.
              const float x = std::sin(t[0] * 3.14159265f * 6) * 24 * (1 - t[0]);
              slots->layout().anchoredPosition = {rest.x + x, rest.y};
            })
        .setEase(engine::Ease::Linear);
  }
  // Longer than the 0.4 s shake, so the row is still again before new digits are accepted.
  co_await engine::seconds(0.6f);
  rejecting_ = false;
  newChallenge();
}

void ParentalGate::Cancel() {
  pending_ = nullptr;
  challenge_.clear();
  entered_.clear();
  rejecting_ = false;
  // Stops a waiting rejectTry(), which would otherwise draw a new challenge after the dialog has
  // closed. The stopped task can no longer clear rejecting_, so that is done here.
  stopAllTasks();
  if (dialog_) dialog_->setActive(false);
}

// Returns true only when the key closed an open dialog; with the gate closed it changes nothing.
bool ParentalGate::OnBackKey() {
  if (!isOpen()) return false;
  Cancel();
  return true;
}

// forcedOff is not among the fields, so scene data cannot set it here, and request() is reached
// from code only.
void ParentalGate::reflect(engine::TypeBuilder<ParentalGate>& t) {
  t.field("required", &ParentalGate::required)
      .field("veilSprite", &ParentalGate::veilSprite)
      .field("panelSprite", &ParentalGate::panelSprite)
      .field("keySprite", &ParentalGate::keySprite)
      .field("slotSprite", &ParentalGate::slotSprite)
      .field("closeSprite", &ParentalGate::closeSprite)
      .op("Cancel", &ParentalGate::Cancel);
}

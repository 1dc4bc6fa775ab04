#include "platform/desktop/DesktopOverlay.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/ImageCodec.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Platform.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "engine/Ui.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/WebPage.h"
#endif

namespace platform {

namespace {

using engine::Color;
using engine::Node;
using engine::Vec2;

constexpr int kSortingOrder = 32000;  // over every canvas of the game and its ads
constexpr float kButtonHeight = 52;   // dp; a touch target is at least 48
constexpr float kMargin = 16;
constexpr float kFadeSeconds = 0.2f;
constexpr float kThumbWidth = 104;

const Color kVeil{0, 0, 0, 0.5f};
const Color kSurface{1, 1, 1, 1};
const Color kToast{0.2f, 0.2f, 0.2f, 0.94f};
const Color kButton{0.87f, 0.91f, 0.98f, 1};
const Color kInk{0.13f, 0.13f, 0.13f, 1};
const Color kInkSoft{0.33f, 0.33f, 0.33f, 1};
const Color kAccent{0.1f, 0.35f, 0.75f, 1};

engine::Ref<DesktopOverlay> gOverlay;

/// A child laid out by anchors, pivot, position and size in the parent's units (dp).
Node& addNode(Node& parent, const char* name, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 pos, Vec2 sizeDelta) {
  Node* n = parent.addChild(std::make_unique<Node>(name));
  engine::RectTransform& l = n->layout();
  l.anchorMin = anchorMin;
  l.anchorMax = anchorMax;
  l.pivot = pivot;
  l.anchoredPosition = pos;
  l.sizeDelta = sizeDelta;
  return *n;
}

Node& fill(Node& parent, const char* name) { return addNode(parent, name, {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {}); }

engine::Image& paint(Node& n, Color color, bool takesTouches) {
  auto* image = n.addComponent<engine::Image>();
  image->color = color;
  image->raycastTarget = takesTouches;
  return *image;
}

engine::Text& label(Node& n, const std::string& text, float size, Color color, engine::TextAnchor alignment,
                    bool bold = false) {
  auto* t = n.addComponent<engine::Text>();
  t->text = text;
  t->fontSize = size;
  t->color = color;
  t->alignment = alignment;
  t->bold = bold;
  return *t;
}

struct Phrases {
  const char* language;
  std::array<const char*, 6> words;  // in the order of DesktopOverlay::Phrase
};

// English first: the fallback. The device languages the game's own texts know.
const Phrases kPhrases[] = {
    {"English", {"Copy text", "Open picture", "Open file", "Close", "Copied to clipboard", "Camera not available"}},
    {"Russian",
     {"Копировать текст", "Открыть картинку", "Открыть файл", "Закрыть", "Скопировано в буфер обмена",
      "Камера недоступна"}},
    {"Ukrainian",
     {"Копіювати текст", "Відкрити картинку", "Відкрити файл", "Закрити", "Скопійовано в буфер обміну",
      "Камера недоступна"}},
    {"German",
     {"Text kopieren", "Bild öffnen", "Datei öffnen", "Schließen", "In die Zwischenablage kopiert",
      "Kamera nicht verfügbar"}},
    {"French",
     {"Copier le texte", "Ouvrir l'image", "Ouvrir le fichier", "Fermer", "Copié dans le presse-papiers",
      "Appareil photo indisponible"}},
    {"Spanish",
     {"Copiar texto", "Abrir imagen", "Abrir archivo", "Cerrar", "Copiado al portapapeles", "Cámara no disponible"}},
    {"Portuguese",
     {"Copiar texto", "Abrir imagem", "Abrir arquivo", "Fechar", "Copiado para a área de transferência",
      "Câmera indisponível"}},
    {"Italian",
     {"Copia testo", "Apri immagine", "Apri file", "Chiudi", "Copiato negli appunti", "Fotocamera non disponibile"}},
    {"ChineseSimplified", {"复制文字", "打开图片", "打开文件", "关闭", "已复制到剪贴板", "相机不可用"}},
    {"Japanese",
     {"テキストをコピー", "画像を開く", "ファイルを開く", "閉じる", "クリップボードにコピーしました",
      "カメラは使用できません"}},
    {"Korean", {"텍스트 복사", "사진 열기", "파일 열기", "닫기", "클립보드에 복사됨", "카메라를 사용할 수 없음"}},
};
static_assert(std::tuple_size_v<decltype(Phrases::words)> ==
                  static_cast<std::size_t>(DesktopOverlay::Phrase::NoCamera) + 1,
              "a word for every phrase");

/// A button of at least 48 dp each way with its label; `onClick` runs on a click.
Node& button(Node& parent, const char* name, const std::string& text, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
             Vec2 pos, Vec2 sizeDelta, std::function<void()> onClick) {
  Node& n = addNode(parent, name, anchorMin, anchorMax, pivot, pos, sizeDelta);
  paint(n, kButton, true);
  n.addComponent<engine::Button>()->addListener(std::move(onClick));
  // A longer word in another language shrinks to fit rather than spill out.
  label(fill(n, "label"), text, 16, kAccent, engine::TextAnchor::MiddleCenter, true).minFontSize = 10;
  return n;
}

/// A file URL for a local path, every byte outside the unreserved set percent-encoded.
std::string fileUrl(const std::string& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string url = "file://";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

/// The PNG file as a sprite whose texture goes with the last reference; nullptr (logged) when
/// it cannot be read.
std::shared_ptr<engine::Sprite> loadPicture(const std::string& path) {
  engine::Runtime& runtime = engine::Runtime::get();
  engine::TextureFactory* factory = runtime.textures();
  engine::ImageCodec* codec = runtime.images();
  if (!factory || !codec) return nullptr;
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  std::string error;
  if (!codec->decodePng(bytes.data(), bytes.size(), &width, &height, rgba, &error)) {
    engine::log::write("ShareSheet", "cannot show '" + path + "' [" + error + "]");
    return nullptr;
  }
  auto* sprite = new engine::Sprite;
  sprite->path = path;
  sprite->width = width;
  sprite->height = height;
  sprite->texture = factory->createTexture(width, height, rgba.data());
  return std::shared_ptr<engine::Sprite>(sprite, [factory](engine::Sprite* s) {
    factory->destroyTexture(s->texture);
    delete s;
  });
}

}  // namespace

const char* DesktopOverlay::phrase(Phrase phrase, const std::string& language) {
  return engine::byLanguage(kPhrases, language).words[static_cast<std::size_t>(phrase)];
}

const char* DesktopOverlay::phrase(Phrase p) { return phrase(p, engine::Runtime::get().system().deviceLanguage()); }

DesktopOverlay& DesktopOverlay::of(engine::Runtime& runtime, bool headless) {
  if (DesktopOverlay* overlay = gOverlay.get();
      overlay && overlay->node().scene() == &runtime.scenes().persistentScene())
    return *overlay;
  engine::TypeRegistry::global().addComponent<DesktopOverlay>("DesktopOverlay");
  auto root = std::make_unique<Node>("DesktopOverlay");
  auto* canvas = root->addComponent<engine::Canvas>();
  // 1 unit = 1 dp: the short side of the screen is 360 units.
  canvas->referenceResolution = {360, 360};
  canvas->screenMatchMode = engine::Canvas::ScreenMatchMode::Expand;
  canvas->sortingOrder = kSortingOrder;
  canvas->fitSafeArea = false;  // a phone's system draws these over the banner too
  auto* overlay = root->addComponent<DesktopOverlay>();
  overlay->headless_ = headless;
  overlay->build();
  runtime.scenes().persistentScene().addRoot(std::move(root));
  gOverlay = overlay;
  return *overlay;
}

void DesktopOverlay::build() {
  Node& root = node();

  // Notification: a card at the top; a tap puts it away.
  Node& note = addNode(root, "notification", {0, 1}, {1, 1}, {0.5f, 1}, {0, -8}, {-16, 76});
  paint(note, kSurface, true);
  note.addComponent<engine::Button>()->addListener([this] {
    if (notificationNode_) notificationNode_->setActive(false);
  });
  label(addNode(note, "title", {0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {-32, 24}), "", 15, kInk,
        engine::TextAnchor::MiddleLeft, true);
  label(addNode(note, "content", {0, 0}, {1, 1}, {0.5f, 0}, {0, 10}, {-32, -44}), "", 14, kInkSoft,
        engine::TextAnchor::UpperLeft);
  note.setActive(false);
  notificationNode_ = &note;

  // Alert dialog: a card in the middle over a veil that takes every touch.
  // The veil is the card's sibling, not its parent, so a tap on the card does not reach it.
  Node& dialog = fill(root, "alertDialog");
  Node& dialogVeil = fill(dialog, "veil");
  paint(dialogVeil, kVeil, true);
  dialogVeil.addComponent<engine::Button>()->addListener([this] {
    if (dialogCancelable_) closeAlertDialog();
  });
  Node& card = addNode(dialog, "card", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {312, 196});
  paint(card, kSurface, true);
  label(addNode(card, "title", {0, 1}, {1, 1}, {0.5f, 1}, {0, -20}, {-48, 28}), "", 18, kInk,
        engine::TextAnchor::MiddleLeft, true);
  label(addNode(card, "message", {0, 0}, {1, 1}, {0.5f, 0}, {0, 76}, {-48, -128}), "", 15, kInkSoft,
        engine::TextAnchor::UpperLeft);
  button(card, "button", "", {1, 0}, {1, 0}, {1, 0}, {-12, 12}, {120, kButtonHeight}, [this] { closeAlertDialog(); });
  dialog.setActive(false);
  dialogNode_ = &dialog;

  // Share sheet: a panel along the bottom over a veil; a tap outside closes it, as a phone's does.
  Node& sheet = fill(root, "shareSheet");
  Node& sheetVeil = fill(sheet, "veil");
  paint(sheetVeil, kVeil, true);
  sheetVeil.addComponent<engine::Button>()->addListener([this] { closeShareSheet(); });
  Node& panel = addNode(sheet, "panel", {0, 0}, {1, 0}, {0.5f, 0}, {}, {0, 292});
  paint(panel, kSurface, true);
  label(addNode(panel, "title", {0, 1}, {1, 1}, {0.5f, 1}, {0, -14}, {-2 * kMargin, 28}), "", 18, kInk,
        engine::TextAnchor::MiddleLeft, true);
  Node& thumb = addNode(panel, "thumbnail", {0, 1}, {0, 1}, {0, 1}, {kMargin, -52}, {kThumbWidth, 130});
  paint(thumb, {1, 1, 1, 1}, false).preserveAspect = true;
  label(addNode(panel, "text", {0, 1}, {1, 1}, {0, 1}, {kMargin, -52}, {-2 * kMargin, 130}), "", 14, kInk,
        engine::TextAnchor::UpperLeft);
  // Three buttons share the row: each a third of the width less the gaps, and 98 dp or more
  // on the narrowest screen (360 dp).
  const float gap = 8;
  const float third = 1.0f / 3;
  const float inset = kMargin + gap * 0.5f;
  button(panel, "copyText", "", {0, 0}, {third, 0}, {0, 0}, {kMargin, kMargin}, {-(inset + gap * 0.5f), kButtonHeight},
         [this] { copyShareText(); });
  button(panel, "openPicture", "", {third, 0}, {2 * third, 0}, {0.5f, 0}, {0, kMargin}, {-gap, kButtonHeight},
         [this] { openSharePicture(); });
  button(panel, "close", "", {2 * third, 0}, {1, 0}, {1, 0}, {-kMargin, kMargin},
         {-(inset + gap * 0.5f), kButtonHeight}, [this] { closeShareSheet(); });
  sheet.setActive(false);
  sheetNode_ = &sheet;

  // Toast: a dark pill near the bottom, sized to its text when shown; over everything else.
  Node& toast = addNode(root, "toast", {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 72}, {200, 48});
  paint(toast, kToast, false);
  toast.addComponent<engine::CanvasGroup>()->blocksRaycasts = false;
  toastLabel_ = &label(addNode(toast, "text", {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {-32, -16}), "", 15, {1, 1, 1, 1},
                       engine::TextAnchor::MiddleCenter);
  toast.setActive(false);
  toastNode_ = &toast;
}

// --- toasts ---------------------------------------------------------------------------------

void DesktopOverlay::showToast(const std::string& text, bool longDuration) {
  Toast toast{text, longDuration ? kLongToastSeconds : kShortToastSeconds, 0};
  engine::log::write("Toast", std::string(longDuration ? "long" : "short") + " '" + text + "'");
  if (toast_.text.empty()) startToast(std::move(toast));
  else queue_.push_back(std::move(toast));
}

void DesktopOverlay::startToast(Toast toast) {
  toast_ = std::move(toast);
  Node* n = toastNode_.get();
  if (!n) return;
  // A phone sizes the toast to its text: about 7.5 dp a character at this size, wrapped
  // within the screen less a margin.
  const float canvasWidth = node().size().x;
  const float textWidth = static_cast<float>(toast_.text.size()) * 7.5f;
  const float width = std::clamp(textWidth + 32, 120.0f, std::max(120.0f, canvasWidth - 48));
  const float lines = std::max(1.0f, std::ceil(textWidth / std::max(1.0f, width - 32)));
  n->layout().sizeDelta = {width, 28 + 20 * lines};
  if (engine::Text* t = toastLabel_.get()) t->text = toast_.text;
  if (auto* group = n->getComponent<engine::CanvasGroup>()) group->alpha = 0;
  n->setActive(true);
}

// --- dialog and notification ----------------------------------------------------------------

void DesktopOverlay::showAlertDialog(const std::string& title, const std::string& message,
                                     const std::string& buttonText, bool cancelable) {
  Node* n = dialogNode_.get();
  if (!n) return;
  dialogCancelable_ = cancelable;
  n->findPath("card/title")->getComponent<engine::Text>()->text = title;
  n->findPath("card/message")->getComponent<engine::Text>()->text = message;
  n->findPath("card/button/label")->getComponent<engine::Text>()->text = buttonText;
  n->setActive(true);
}

void DesktopOverlay::closeAlertDialog() {
  if (Node* n = dialogNode_.get()) n->setActive(false);
}

bool DesktopOverlay::alertDialogOpen() const { return dialogNode_ && dialogNode_->activeSelf(); }

void DesktopOverlay::showNotification(const std::string& title, const std::string& content) {
  Node* n = notificationNode_.get();
  if (!n) return;
  n->findPath("title")->getComponent<engine::Text>()->text = title;
  n->findPath("content")->getComponent<engine::Text>()->text = content;
  notificationShownFor_ = 0;
  n->setActive(true);
}

bool DesktopOverlay::notificationShown() const { return notificationNode_ && notificationNode_->activeSelf(); }

// --- share sheet ----------------------------------------------------------------------------

void DesktopOverlay::showShareSheet(const ShareSheet& sheet) {
#ifdef __EMSCRIPTEN__
  // A phone's browser has the system's own sheet: no stand-in then.
  if (!headless_ && web::shareWithSystem(sheet.title, sheet.text, sheet.picturePath, sheet.mimeType)) {
    engine::log::write("ShareSheet", "handed to the system: '" + sheet.text + "'" +
                                         (sheet.picturePath.empty() ? "" : " with '" + sheet.picturePath + "'"));
    return;
  }
#endif
  Node* n = sheetNode_.get();
  if (!n) return;
  sheet_ = sheet;
  n->findPath("panel/title")->getComponent<engine::Text>()->text = sheet.title.empty() ? "Share" : sheet.title;
  n->findPath("panel/text")->getComponent<engine::Text>()->text = sheet.text;
  auto* thumb = n->findPath("panel/thumbnail")->getComponent<engine::Image>();
  thumb->sprite.reset();
  const bool isPicture = sheet.mimeType.empty() || sheet.mimeType.starts_with("image/");
  if (!sheet.picturePath.empty() && isPicture) {
    // Read back from the file itself: the sheet shows what was written, as a phone's does.
    if (auto picture = loadPicture(sheet.picturePath)) {
      thumb->sprite = picture;
    }
  }
  thumb->color.a = thumb->sprite ? 1.0f : 0.0f;
  // Without a picture the text takes the thumbnail's room too.
  engine::RectTransform& textRect = n->findPath("panel/text")->layout();
  const float textLeft = thumb->sprite ? kMargin + kThumbWidth + 12 : kMargin;
  textRect.anchoredPosition.x = textLeft;
  textRect.sizeDelta.x = -(textLeft + kMargin);
  Node* open = n->findPath("panel/openPicture");
  const auto setLabel = [n](const char* button, Phrase p) {
    n->findPath(std::string("panel/") + button + "/label")->getComponent<engine::Text>()->text = phrase(p);
  };
  setLabel("copyText", Phrase::CopyText);
  setLabel("openPicture", isPicture ? Phrase::OpenPicture : Phrase::OpenFile);
  setLabel("close", Phrase::Close);
  open->setActive(!sheet.picturePath.empty());
  n->setActive(true);
  engine::log::write(
      "ShareSheet",
      "open: '" + sheet.text + "'" + (sheet.picturePath.empty() ? std::string() : " with '" + sheet.picturePath + "'"));
}

void DesktopOverlay::closeShareSheet() {
  Node* n = sheetNode_.get();
  if (!n || !n->activeSelf()) return;
  n->setActive(false);
  n->findPath("panel/thumbnail")->getComponent<engine::Image>()->sprite.reset();
}

bool DesktopOverlay::shareSheetOpen() const { return sheetNode_ && sheetNode_->activeSelf(); }

void DesktopOverlay::copyShareText() {
  copied_ = sheet_.text;
  if (headless_) {
    engine::log::write("ShareSheet", "copied the text (headless: no system clipboard)");
#ifdef __EMSCRIPTEN__
  } else if (!web::copyToClipboard(copied_)) {  // SDL keeps a page's clipboard to itself
    engine::log::write("ShareSheet", "cannot copy the text to the clipboard [the browser has none for the page]");
#else
  } else if (SDL_SetClipboardText(copied_.c_str()) != 0) {
    engine::log::write("ShareSheet", std::string("cannot copy the text to the clipboard [") + SDL_GetError() + "]");
#endif
  } else {
    engine::log::write("ShareSheet", "copied the text to the clipboard");
  }
  showToast(phrase(Phrase::Copied), false);
}

void DesktopOverlay::openSharePicture() {
  const std::string& path = sheet_.picturePath;
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    engine::log::write("ShareSheet", "no picture file to open '" + path + "'");
    return;
  }
#ifdef __EMSCRIPTEN__
  // The page's files are its own: the browser cannot open them by a file address.
  if (!headless_) {
    engine::log::write("ShareSheet", "open '" + path + "' in a new tab");
    if (!web::openFileInTab(path, "image/png")) engine::log::write("ShareSheet", "cannot open '" + path + "'");
    return;
  }
#endif
  const std::string url = fileUrl(std::filesystem::absolute(path, ec).string());
  if (headless_) {
    engine::log::write("ShareSheet", "open '" + url + "' (headless: not opened)");
    return;
  }
  engine::log::write("ShareSheet", "open '" + url + "'");
  if (SDL_OpenURL(url.c_str()) != 0)
    engine::log::write("ShareSheet", "cannot open '" + url + "' [" + SDL_GetError() + "]");
}

// --- focus and time -------------------------------------------------------------------------

bool DesktopOverlay::OnBackKey() {
  if (shareSheetOpen()) {
    closeShareSheet();
    return true;
  }
  if (!alertDialogOpen()) return false;
  if (dialogCancelable_) closeAlertDialog();
  return true;
}

void DesktopOverlay::Update() {
  // Real time: a phone's toast does not slow down with the game.
  const float dt = engine::Runtime::get().unscaledDeltaTime();
  if (!toast_.text.empty()) {
    toast_.shownFor += dt;
    if (Node* n = toastNode_.get()) {
      const float fadeIn = std::min(1.0f, toast_.shownFor / kFadeSeconds);
      const float fadeOut = std::min(1.0f, std::max(0.0f, toast_.seconds - toast_.shownFor) / kFadeSeconds);
      if (auto* group = n->getComponent<engine::CanvasGroup>()) group->alpha = std::min(fadeIn, fadeOut);
    }
    if (toast_.shownFor >= toast_.seconds) {
      toast_ = {};
      if (Node* n = toastNode_.get()) n->setActive(false);
      if (!queue_.empty()) {
        Toast next = std::move(queue_.front());
        queue_.pop_front();
        startToast(std::move(next));
      }
    }
  }
  if (notificationShown()) {
    notificationShownFor_ += dt;
    if (notificationShownFor_ >= kNotificationSeconds) notificationNode_->setActive(false);
  }
}

// What is on screen shows in a tree dump through the overlay's own nodes and labels.
void DesktopOverlay::reflect(engine::TypeBuilder<DesktopOverlay>&) {}

}  // namespace platform

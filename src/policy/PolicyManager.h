#pragma once
// The first-launch gate: until the privacy policy has been accepted once, the policy window
// stays up; afterwards the gate hands over to the next scene of the build list at once.
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "localisation/DTextSource.h"
#include "policy/PolicyView.h"
#include "policy/PolicyViewStyle.h"

namespace PolicyPopup {

class PolicyManager : public engine::Component {
 public:
  engine::Ref<DTools::DTextSource> textSource;
  engine::Ref<PolicyView> view;
  PolicyViewOrientation viewOrientation = PolicyViewOrientation::Portrait;
  std::string urlLink;  ///< the privacy policy's address: a setting of the scene
  PolicyTypeStyleEnum typeStyle = PolicyTypeStyleEnum::Dark;
  bool showOnIos = true;  ///< carried along; nothing depends on it
  std::vector<PolicyViewStyle> styles;
  static constexpr const char* PREFS_KEY = "PrivacyPolicyAccepted";
  std::optional<bool> m_isPolicyAccepted;

  /// The stored flag: exactly 1 under PREFS_KEY is accepted. Read from the store once.
  bool IsPolicyAccepted();
  /// Stores 1 or 0 under PREFS_KEY.
  void IsPolicyAccepted(bool value);
  /// Loads the next scene of the build list when the policy is accepted.
  void TryLoadNextScene();
  void AcceptPolicy();
  void QuitApplication();

  /// Fills and shows the window in `viewOrientation` with the matching style; run before the
  /// first frame, and again when the screen turns.
  void showView();

  void Awake() override { TryLoadNextScene(); }
  void Start() override { showView(); }
  /// Back released this frame ends the app; nothing is stored.
  void Update() override;

  static void reflect(engine::TypeBuilder<PolicyManager>& t);
};

}  // namespace PolicyPopup

#pragma once

#include <functional>

namespace window {
struct LogInPose;
}

// The sign-in screen: the logo scene, the sign-in form and the account popover.
class SignInAreaHost {
 public:
  virtual ~SignInAreaHost() = default;

  virtual double logInContainerWidth() const = 0;
  virtual void resetLogoToStart() = 0;
  virtual void applyLogInPose(const window::LogInPose& pose) = 0;  // laid out at once
  virtual void flyInLogo(std::function<void()> completion) = 0;
  virtual void animateLogInPose(const window::LogInPose& pose, int milliseconds) = 0;
  virtual void focusSignInEmailField() = 0;
  virtual void closeAccountPopover() = 0;
};

#pragma once

#include "app/shell/hosts/SignInAreaHost.h"

class MainWindow;

// The sign-in screen's host: the window lays the logo scene and the form out in their poses.
class SignInArea : public SignInAreaHost {
 public:
  explicit SignInArea(MainWindow& window) : window_(window) {}

  double logInContainerWidth() const override;
  void resetLogoToStart() override;
  void applyLogInPose(const window::LogInPose& pose) override;
  void flyInLogo(std::function<void()> completion) override;
  void animateLogInPose(const window::LogInPose& pose, int milliseconds) override;
  void focusSignInEmailField() override;
  void closeAccountPopover() override;

 private:
  MainWindow& window_;
};

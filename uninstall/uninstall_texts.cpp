/*
 * Builds the uninstaller's message texts from the run's translation, putting the product's display
 * name, or the running and English window titles, into the named format strings.
 */
#include "uninstall/uninstall_texts.h"

namespace uninstall {

UninstallTexts UninstallTextsFor(const params::Translation& t, const Text& display_name) {
  return {
      t.Format("UninstallCaption", {display_name}),
      t.Format("UninstallConfirm", {display_name}),
      t.Format("UninstallComplete", {display_name}),
      t.Format("UninstallIncomplete", {display_name}),
  };
}

Text UninstallRunningMessage(const params::Translation& t, const Text& running_title,
                             const Text& window_title) {
  return t.Format("UninstallRunning", {running_title, window_title});
}

// The usage text is read without any values to substitute, unlike the others.
Text UninstallUsage(const params::Translation& t) { return t.Raw("UninstallUsage"); }

}  // namespace uninstall

/*
 * Installs without the form. It takes the folder from /D= or proposes one as page 3 would, and
 * holds it to page 3's rule. It then checks the carried package and the free space, creates the
 * folder, unpacks, and adds shortcuts and the uninstall entry. A failing step logs a line and
 * returns its exit code at once, so no later step runs. Shortcut choices follow the check boxes'
 * starting states.
 */
#include "wizard/silent_setup.h"

#include "install/install_engine.h"
#include "install/uninstall_record.h"
#include "params/languages.h"
#include "params/product_params.h"
#include "platform/errors.h"
#include "shell/system_info.h"
#include "wizard/setup_form.h"
#include "wizard/texts.h"

namespace wizard {

int RunSilentSetup(int language, const std::optional<Text>& setup_dir, install::InstallLog& log) {
  platform::Os& os = platform::CurrentOs();
  const params::ProductParams product = params::LoadProductParams();
  const params::RunLanguage run = params::LoadRunLanguage(language, product);
  const Text& display_name = run.display_name;

  Text folder;
  if (setup_dir) {
    folder = *setup_dir;
    log.Line({u"Folder: ", folder, u" (from /D=)"});
  } else {
    const ProposedFolder proposed =
        ProposeFolder(install::EntryName(product.Id, display_name), display_name,
                      product.PublisherFolder, product.ExeBaseName);
    folder = proposed.folder;
    log.Line({u"Folder: ", folder,
              (proposed.earlier_installation ? u" (an earlier installation's folder)"
                                             : u" (proposed below Program Files)")});
  }

  // Page 3's rule: a folder on a fixed drive, written with its drive letter.
  if (!TypedFolderUsable(folder, shell::GetFixedDrives())) {
    log.Line(u"Folder refused: it must begin with the letter of a fixed drive and \":\\\"");
    return kExitFolderRefused;
  }
  std::int64_t required = 0;
  // A damaged package stops the run before any folder is made. Any other error here is let pass,
  // because RequiredBytes then fails on the missing package and reports it.
  try {
    install::CheckCarriedPackage();
  } catch (const install::EDamagedSetup& e) {
    log.Line({u"Setup damaged, nothing written: ", e.Message()});
    return kExitUnpackFailed;
  } catch (const platform::Exception&) {
    // No package at all: RequiredBytes below says so.
  }
  try {
    required = install::RequiredBytes();
  } catch (const platform::Exception& e) {
    log.Line({u"The package cannot be read: ", e.Message()});
    return kExitUnpackFailed;
  }
  // folder[0] is the drive letter, which the rule above has ensured is there; substr(0, 2) logs it
  // as, say, C:.
  const std::int64_t free = shell::GetDriveFreeSpace(folder[0]);
  log.Line({u"Free space on ", folder.substr(0, 2), u" ", install::NumberText(free),
            u" bytes, needed ", install::NumberText(required), u" bytes"});
  // A negative free value counts as unknown and lets the install go on. Only a known shortfall
  // refuses the folder, e.g. 100000000 bytes free against 150000000 needed.
  if (free >= 0 && free < required) {
    log.Line(u"Folder refused: not enough free space");
    return kExitFolderRefused;
  }

  const Text dir = SetupDirFromEditText(folder);
  Text created;
  if (!install::CreateSetupDir(dir, &created)) {
    log.Line(u"Folder refused: it cannot be created");
    return kExitFolderRefused;
  }
  if (!created.empty()) log.Line({u"Folders created from: ", created});

  std::int64_t installed_bytes = 0;
  try {
    installed_bytes = install::UnpackPackage(dir, {.log = &log});
  } catch (const platform::Exception& e) {
    log.Line({u"Unpacking failed: ", e.Message()});
    return kExitUnpackFailed;
  }

  // The Quick Launch shortcut needs both a system before Vista and its check box starting checked.
  // The language tag goes into the record only when run.record is set.
  const bool quick_launch = HasQuickLaunch(os.WindowsMajorVersion());
  const bool complete = install::AddShortcutsAndUninstallEntry(
      {.setup_dir = dir,
       .product_id = product.Id,
       .exe_name = product.ExeBaseName,
       .display_name = display_name,
       .version = product.Version,
       .publisher = run.publisher,
       .url_info_about = run.url,
       .desktop_shortcut = CheckedAtStart(u"chkSCOnDesktop"),
       .quick_launch_shortcut = quick_launch && CheckedAtStart(u"chkSCOnQuick"),
       .start_menu_shortcut = product.StartMenu,
       .installed_bytes = installed_bytes,
       .created_folder = created,
       .language = run.record ? run.tag : Text()},
      &log);
  // The files are in place by now, so a failure of the shortcuts or the entry gets its own exit
  // code.
  return complete ? kExitInstalled : kExitShortcutsOrEntryFailed;
}

}  // namespace wizard

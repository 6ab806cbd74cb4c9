/*
 * Turns the run's translation into the wizard's texts. Raw takes a text as the language file holds
 * it, and Format fills its numbered placeholders with the product's name, version or size.
 * Alongside these it supplies the per-language changes to positions, fonts and sizes, the built-in
 * licence agreement, and the splitting of a product's own licence into lines. Each function builds
 * a fresh value and keeps no state, so the form can call them in any order while it sets up its
 * language.
 */
#include "wizard/texts.h"

#include "params/languages.h"
#include "params/product_params.h"

namespace wizard {

using params::IsChinese;

namespace {

// The Chinese font of the composed texts, and its 9-point size at 96 DPI.
constexpr char16_t kSongTi[] = u"宋体";
// Pixel height for the 9-point font at 96 DPI: 9 × 96 / 72 = 12.
constexpr int kNinePoints = 12;

}  // namespace

// The braces fill FieldTexts by position, so this list must keep the order of its members: Back
// lands in CaptionBack, FreeSpace in FreeSpaceText, and a swap here would swap the captions.
FieldTexts FieldTextsFor(const params::Translation& t) {
  return {
      t.Raw("Back"),         t.Raw("Next"),         t.Raw("Cancel"),      t.Raw("Agree"),
      t.Raw("Finish"),       t.Raw("Install"),      t.Raw("FolderError"), t.Raw("ExtractError"),
      t.Raw("DamagedSetup"), t.Raw("BrowsePrompt"), t.Raw("FreeSpace"),
  };
}

// The display name fills the caption's first placeholder.
Text FormCaption(const params::Translation& t, const Text& display_name) {
  return t.Format("FormCaption", {display_name});
}

// Each entry keys a text to a control by its layout name. Where both are passed, the name fills
// the first placeholder and the version the second.
std::vector<ControlText> ControlTexts(const params::Translation& t, const ProductTexts& p) {
  const Text& name = p.DisplayName;
  const Text& version = p.Version;
  return {
      {u"lblWelcome", t.Format("Welcome", {name, version})},
      {u"lblWillInstall", t.Format("WillInstall", {name, version})},
      {u"lblLicense", t.Raw("LicenseTitle")},
      {u"lblLicenseTip", t.Raw("LicenseTip")},
      {u"lblAgreement", t.Format("Agreement", {name})},
      {u"lblFolder", t.Raw("FolderTitle")},
      {u"lblFolderTip", t.Format("FolderTip", {name})},
      {u"lblSetupFolder", t.Format("SetupFolder", {name, version})},
      {u"gbFolder", t.Raw("FolderGroup")},
      {u"btnBrowse", t.Raw("Browse")},
      {u"lblNeedSize", t.Format("NeedSize", {p.NeedSize})},
      {u"chkSCOnDesktop", t.Raw("DesktopIcon")},
      {u"chkSCOnQuick", t.Raw("QuickLaunchIcon")},
      {u"lblComplete", t.Format("Complete", {name, version})},
      {u"lblClose", t.Format("Close", {name, version})},
      {u"chkRunOnExit", t.Format("RunOnExit", {name})},
  };
}

// The Chinese layout gets only its own four changes. Every other language starts from the English
// ones, and the carried languages add more on top, so a control can appear twice: chkRunOnExit
// moves with the first entry and widens with the second. Entries that give seven values leave the
// height unset.
std::vector<LayoutChange> LayoutChanges(int language) {
  if (IsChinese(language)) {
    // The Chinese welcome texts sit lower and further right to leave room for the banner's text.
    return {
        {u"lblWelcome", 193, 40, Text(kSongTi), std::nullopt, std::nullopt, std::nullopt},
        {u"lblWillInstall", 193, 116, Text(kSongTi), kNinePoints, std::nullopt, std::nullopt},
        {u"lblSetupFolder", std::nullopt, std::nullopt, Text(kSongTi), kNinePoints, std::nullopt,
         std::nullopt},
        {u"lblComplete", 203, 28, Text(kSongTi), std::nullopt, std::nullopt, std::nullopt},
    };
  }
  // English headers have a second line, the tip, under a raised title.
  std::vector<LayoutChange> changes = {
      {u"lblFolder", std::nullopt, 9, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {u"lblLicense", std::nullopt, 9, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {u"chkRunOnExit", 186, 170, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {u"lblFolderTip", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt},
      {u"lblLicenseTip", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true,
       std::nullopt},
      {u"lblClose", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt},
  };
  // Worked from the button row: Prev spans 230 to 315, where Next starts, and Next ends at 403.
  // Close then runs from 407 to 479. The entries for the last two labels set only the eighth
  // field, the height.
  if (language >= params::kFirstCarriedLanguage) {
    // The check boxes take the room to the panel's right edge, Browse takes some of the edit
    // box's, the button row grows to the left from where Cancel ends, and the last page's texts
    // take the room above the check box below them.
    constexpr std::nullopt_t none = std::nullopt;
    changes.insert(changes.end(), {
                                      {u"chkSCOnDesktop", none, none, none, none, none, 240},
                                      {u"chkSCOnQuick", none, none, none, none, none, 240},
                                      {u"chkRunOnExit", none, none, none, none, none, 290},
                                      {u"editSetupDir", none, none, none, none, none, 287},
                                      {u"btnBrowse", 307, none, none, none, none, 95},
                                      {u"btnPrev", 230, none, none, none, none, 85},
                                      {u"btnNext", 315, none, none, none, none, 88},
                                      {u"btnClose", 407, none, none, none, none, 72},
                                      {u"lblComplete", none, none, none, none, none, none, 66},
                                      {u"lblClose", none, none, none, none, none, none, 75},
                                  });
  }
  return changes;
}

// Blank entries are the gaps between paragraphs. In Chinese, freeware decides the wording of
// clause 3 and whether the shareware clause 5 comes in. That clause moves the termination clause
// from 5 to 6, and the closing line names the publisher.
std::vector<Text> LicenseAgreement(int language, const Text& name, bool freeware,
                                   const Text& publisher) {
  constexpr char16_t kChineseTermination[] =
      u"如果您违反本协议的任何条款，作者有权采取相应的措施，并有权终止本协议。";
  if (IsChinese(language)) {
    std::vector<Text> lines = {
        name + u" 用户许可协议",
        u"",
        u"请仔细阅读本协议中规定的各项权利和限制。只有在接受本协议全部条款的前提下，您才能安装"
        u"和使用本软件；如果您不接受本协议，请取消安装。",
        u"",
        u"1. " + name +
            u" 的一切知识产权归作者所有。本软件受著作权法及有关著作权的国际条约的保护。",
        u"",
        u"2. 不得对本软件进行反向工程、反编译或反汇编，不得修改本软件的任何文件。",
        u"",
        freeware
            ? u"3. 本软件为免费软件，您可以自由地复制和传播本软件，但未经作者许可，不得将本"
              u"软件用于任何商业用途。"
            : u"3. 您可以自由地复制和传播本软件，但未经作者许可，不得将本软件用于任何商业用途。",
        u"",
        u"4. 本软件不含任何恶意代码。因使用不当而产生的风险由用户自行承担；因非法使用本软件而"
        u"产生的一切法律责任由用户承担。",
        u"",
    };
    if (freeware) {
      lines.push_back(Text(u"5. ") + kChineseTermination);
    } else {
      lines.push_back(
          u"5. 本软件为共享软件。您可以在试用期内免费试用本软件；试用期满后如需继续使用，必须"
          u"向作者购买使用许可。");
      lines.push_back(u"");
      lines.push_back(Text(u"6. ") + kChineseTermination);
    }
    lines.insert(lines.end(), {u"", u"", publisher + u" 保留所有权利。"});
    return lines;
  }
  // In English, freeware picks both paragraphs of section 2; the numbering stays the same either
  // way.
  return {
      u"End User License Agreement",
      u"",
      u"Please read the following terms and conditions carefully before using " + name +
          u". Using the software means that you accept the terms of this license agreement and "
          u"warranty.",
      u"",
      u"1. Disclaimer of Warranty",
      u"",
      name +
          u" is provided \"as is\", without warranty of any kind, either expressed or implied, "
          u"including, but not limited to, the implied warranties of merchantability and "
          u"fitness for a particular purpose.",
      u"",
      u"In no event shall the author be liable for any loss of data, damages, loss of profits or "
      u"any other kind of loss arising from the use or misuse of this software.",
      u"",
      u"2. License",
      u"",
      freeware ? u"This software is freeware, you can unrestricted use of it."
               : u"This software is shareware. You may use it free of charge for an evaluation "
                 u"period; to go on using it after that period you must buy a license from the "
                 u"author.",
      u"",
      freeware ? u"You may not use this software for any commercial purpose without the permission "
                 u"of the author."
               : u"One license allows one person to use the software on one computer. You may "
                 u"copy and distribute the unregistered software freely, provided that it is "
                 u"distributed unchanged and complete.",
      u"",
      u"3. Restrictions on Use",
      u"",
      u"You may not reverse engineer, decompile or disassemble the software, nor modify it in any "
      u"other way.",
      u"",
      u"",
      u"All rights reserved by " + publisher + u".",
  };
}

// Splits only at CRLF, so a lone LF stays inside its line. For example, "a\r\nb\r\n" gives {"a",
// "b", ""}, and an empty text gives one empty line.
std::vector<Text> LicenseLines(const Text& license) {
  std::vector<Text> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = license.find(u"\r\n", start);
    if (end == Text::npos) break;
    lines.push_back(license.substr(start, end - start));
    // Steps past both characters of the line end, so the next search starts at the following line.
    start = end + 2;
  }
  // Joined again with CRLF, the lines give the text back exactly, a final line end included.
  lines.push_back(license.substr(start));
  return lines;
}

// The usage text is taken as the language file holds it, with no placeholders filled.
Text SetupUsage(const params::Translation& t) { return t.Raw("SetupUsage"); }

// The running title fills the first placeholder and the window title the second.
Text SetupRunningMessage(const params::Translation& t, const Text& running_title,
                         const Text& window_title) {
  return t.Format("SetupRunning", {running_title, window_title});
}

}  // namespace wizard

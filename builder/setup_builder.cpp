/*
 * Builds a setup program from the generic setup stub: the inputs are checked, then an uninstaller
 * is built from its own stub when the payload lacks one, and then the resources are gathered
 * (strings, icons, banners, version details, manifest, a checksum placeholder).
 * WriteImageWithResources streams the package as the setup's last resource. Its callback feeds
 * each payload file and the in-memory uninstaller to a PackageWriter, checksumming what passes,
 * and fills in the placeholder before the remaining resource bytes are written. The result goes to
 * "<output>.partial", is read back and verified, and only then is renamed to the output. On any
 * failure the partial file is removed.
 */
#include "builder/setup_builder.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>

#include "builder/app_manifest.h"
#include "builder/host_paths.h"
#include "builder/input_checks.h"
#include "builder/memory_file.h"
#include "builder/pe_image.h"
#include "builder/pictures.h"
#include "builder/resource_writer.h"
#include "builder/version_resource.h"
#include "crypt/catalogue.h"
#include "crypt/cipher.h"
#include "package/package_check.h"
#include "package/package_format.h"
#include "package/verify.h"
#include "params/product_params.h"
#include "params/resource_names.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/host.h"
#include "platform/little_endian.h"
#include "platform/text.h"

namespace builder {

namespace {

namespace fs = std::filesystem;
using platform::Text;
using platform::TextToUtf8;
using platform::Utf8ToText;

// The string table: every parameter the description gives or needs. A parameter with a default
// that the description leaves out is not stored; the programs' loaders supply the same default.
std::vector<std::pair<std::uint32_t, Text>> ProductStrings(const ProductDescription& d,
                                                           const Text& required_space) {
  // A copy, so that RequiredSpace can be replaced without changing the description.
  params::ProductParams p = d.product;
  p.RequiredSpace = required_space;
  std::vector<std::pair<std::uint32_t, Text>> strings;
  for (const params::ParamRow& row : params::kParams) {
    // A row with no default is stored whether or not the description gives it. A row with a
    // default is stored only when given.
    if (row.default_value && !d.given.contains(row.id)) continue;
    strings.emplace_back(row.id, params::StoredText(row, p));
  }
  return strings;
}

// Strings and both icons: what the setup and the uninstaller both carry.
std::vector<ResourceInput> CommonResources(const Inputs& in, const Text& required_space,
                                           const PeImage& stub) {
  std::vector<ResourceInput> r =
      StringTableResources(ProductStrings(in.d, required_space), params::kStringTableLanguage);
  // New icon images get ids above the stub's highest numeric RT_ICON id, so they never share an id
  // with the stub's own icons. For example, stub ids 1, 2 and 5 give 6.
  std::uint16_t next_icon = 1;
  for (const ResourceEntry& e : stub.resources()) {
    if (e.type == ResourceId::Id(kRtIcon) && !e.name.IsName() && e.name.id >= next_icon)
      next_icon = e.name.id + 1;
  }
  // The carried languages, in both programs: the uninstaller speaks the setup's language.
  const auto utf8 = [](const std::string& text) {
    // The string's bytes are copied as they are; callers pass UTF-8 text.
    return std::vector<std::uint8_t>(text.begin(), text.end());
  };
  for (const LanguageResources& language : in.languages) {
    // Each language resource is RC data with language 0, named by a prefix and the language's tag.
    const auto add = [&](const char16_t* prefix, std::vector<std::uint8_t> bytes) {
      r.push_back({ResourceId::Id(kRtRcData),
                   ResourceId::Name(params::LanguageResourceName(prefix, language.tag)), 0,
                   std::move(bytes)});
    };
    // Empty texts are left out, and a display name or licence is added only when present.
    if (!language.texts.empty()) add(params::kLanguageTextsPrefix, utf8(language.texts));
    if (language.display_name) {
      add(params::kLanguageNamePrefix, utf8(TextToUtf8(*language.display_name)));
    }
    if (language.license) add(params::kLanguageLicensePrefix, utf8(TextToUtf8(*language.license)));
  }
  // next_icon runs on across both icons, so their ids never collide. If it starts at 6, three app
  // images take 6, 7 and 8 and the file icon starts at 9. Each group is built before its images
  // are pushed, so it names the same ids the following loop assigns.
  for (const auto& [name, icon] :
       {std::pair<const char16_t*, const Icon*>{params::kAppIconName, &in.app_icon},
        std::pair<const char16_t*, const Icon*>{params::kFileIconName, &in.file_icon}}) {
    r.push_back({ResourceId::Id(kRtGroupIcon), ResourceId::Name(name), 0,
                 GroupIconResource(icon->images, next_icon)});
    for (const IconImage& image : icon->images) {
      r.push_back({ResourceId::Id(kRtIcon), ResourceId::Id(next_icon++), 0, image.data});
    }
  }
  return r;
}

// The resources that make a generic program this product's own besides its strings and icons: the
// version details, and the manifest when the product's options change it (otherwise the program
// keeps its own).
void AddProgramIdentity(const ProductDescription& d, platform::File& stub_file, const PeImage& stub,
                        const Text& description, const Text& file_name,
                        std::vector<ResourceInput>* r) {
  const params::ProductParams& p = d.product;
  r->push_back({ResourceId::Id(kRtVersion), ResourceId::Id(kVersionResourceName),
                kVersionResourceLanguage,
                VersionResource(ProgramVersionInfo(p.DisplayNameEn, p.PublisherName, p.Copyright,
                                                   description, file_name, p.Version))});
  // With neither option set, the stub's manifest stays untouched because no replacement is added.
  if (!p.DpiAware && !p.VisualStyles) return;
  const ResourceEntry* manifest =
      stub.Find(ResourceId::Id(kRtManifest), ResourceId::Id(kManifestResourceName));
  if (!manifest) throw platform::EFormatError(u"The generic program carries no manifest");
  // The extended manifest keeps the stub entry's type, name and language, so it replaces that
  // entry in the written image.
  const std::vector<std::uint8_t> base = ReadResourceBytes(stub_file, *manifest);
  const std::optional<std::string> extended =
      ExtendManifest(std::string(base.begin(), base.end()), p.DpiAware, p.VisualStyles);
  if (!extended) {
    throw platform::EFormatError(u"The generic program's manifest has no supportedOS list");
  }
  r->push_back({manifest->type, manifest->name, manifest->language,
                std::vector<std::uint8_t>(extended->begin(), extended->end())});
}

// A platform::File that forwards writes to another one (the package writer owns its output).
class ForwardingFile : public platform::File {
 public:
  // Passed to PackageWriter, which takes ownership of its output, so that the ChecksummingFile on
  // the callback's stack is not owned or destroyed by the writer.
  explicit ForwardingFile(platform::File& target) : target_(target) {}
  bool Read(void* b, std::uint32_t s, std::uint32_t* r) override { return target_.Read(b, s, r); }
  bool Write(const void* b, std::uint32_t s) override { return target_.Write(b, s); }
  std::int64_t Seek(std::int64_t o, platform::SeekOrigin w) override { return target_.Seek(o, w); }
  std::int64_t Size() override { return target_.Size(); }

 private:
  platform::File& target_;
};

// Passes writes on to target and keeps the checksum of what passed.
class ChecksummingFile : public platform::File {
 public:
  explicit ChecksummingFile(platform::File& target) : target_(target) {}
  // Write-only: the streamed resource's sink offers no Read or Seek, so these refuse.
  bool Read(void*, std::uint32_t, std::uint32_t*) override { return false; }
  bool Write(const void* b, std::uint32_t s) override {
    checksum_.Add(b, s);
    return target_.Write(b, s);
  }
  std::int64_t Seek(std::int64_t, platform::SeekOrigin) override { return -1; }
  // The number of bytes passed on so far, as counted by the checksummer.
  std::int64_t Size() override { return checksum_.Result().size; }
  const package::PackageChecksum& Result() const { return checksum_.Result(); }

 private:
  platform::File& target_;
  package::PackageChecksummer checksum_;
};

// Derives the package envelope from a seed. printable(span) yields 0x21 + rng() % span, so span 94
// covers 0x21 through 0x7E. The IV is filled only for block ciphers, with BlockSize()/8
// characters: a BlockSize of 128 gives 16. For other ciphers the IV is left unset.
tvcrypt::EnvelopeOptions SeededEnvelope(std::uint32_t seed, int cipher) {
  // mt19937's output is fixed by the standard, so the same seed gives the same package on every
  // host; the characters are printable ASCII, which every code page holds.
  std::mt19937 rng(seed);
  auto printable = [&rng](unsigned span) { return static_cast<char16_t>(0x21 + rng() % span); };
  tvcrypt::EnvelopeOptions o;
  o.salt = Text();
  for (int i = 0; i < 6; ++i) *o.salt += printable(94);
  o.cipher_base = printable(94 - 8);
  o.digest_base = printable(94 - 4);
  const auto c = tvcrypt::CreateCipherById(cipher);
  if (auto* block = dynamic_cast<tvcrypt::TCrypt_blockcipher*>(c.get())) {
    o.iv = Text();
    for (std::size_t i = 0; i < static_cast<std::size_t>(block->BlockSize()) / 8; ++i)
      *o.iv += printable(94);
  }
  return o;
}

// On failure a problem is appended and nullptr returned, so BuildSetup can report every unreadable
// stub together. When the image fails to parse, the optional stays empty.
std::unique_ptr<platform::File> OpenStub(const std::string& path,
                                         std::vector<std::string>* problems,
                                         std::optional<PeImage>* image) {
  std::unique_ptr<platform::File> f =
      platform::CurrentOs().OpenFileForRead(platform::HostPathToOsPath(path));
  if (!f) {
    problems->push_back(
        path +
        " cannot be read; expected the generic program that ships with stptool (see --stub-dir)");
    return nullptr;
  }
  try {
    image->emplace(*f);
  } catch (const platform::Exception& e) {
    problems->push_back(path + ": " + TextToUtf8(e.Message()));
    return nullptr;
  }
  return f;
}

// The error_code overload does not throw; failures to remove are ignored.
void RemoveQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

}  // namespace

// what() is the first problem, or an empty string when there are none.
BuildProblems::BuildProblems(std::vector<std::string> problems)
    : std::runtime_error(problems.empty() ? std::string() : problems.front()),
      problems_(std::move(problems)) {}

// Always rounds up. Below 1 MiB the result is whole KB with a minimum of 1: 0 gives "1 KB" and
// 1500 gives "2 KB". Otherwise it is tenths of a MiB: 1,572,864 bytes gives tenths 15, "1.5 MB",
// and 1,048,577 gives tenths 11, "1.1 MB".
Text RequiredSpaceText(std::int64_t bytes) {
  constexpr std::int64_t kKb = 1024, kMb = 1024 * 1024;
  if (bytes < kMb)
    return platform::AsciiToText(
        std::to_string(std::max<std::int64_t>(1, (bytes + kKb - 1) / kKb)) + " KB");
  const std::int64_t tenths = (bytes * 10 + kMb - 1) / kMb;
  return platform::AsciiToText(std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
                               " MB");
}

// Every path, the last included, ends in CRLF; the text is stored as UTF-16LE.
std::vector<std::uint8_t> InstalledFilesResource(const std::vector<Text>& paths) {
  Text lines;
  for (const Text& p : paths) lines += p + u"\r\n";
  return platform::Utf16LeBytes(lines);
}

BuildResult BuildSetup(const BuildOptions& options) {
  std::vector<std::string> problems;
  // Input and output-path problems are collected together and thrown at once below, along with any
  // stub problems.
  Inputs in = CheckInputs(options, problems);
  CheckOutputPath(options.output, problems);
  const ProductDescription& d = in.d;
  // The size the wizard shows: as the description gives it, else computed from the payload.
  const std::optional<Text> given_space = d.given.contains(params::kIdRequiredSpace)
                                              ? std::optional<Text>(d.product.RequiredSpace)
                                              : std::nullopt;
  std::optional<PeImage> setup_image, uninst_image;
  const std::string setup_stub_path = Utf8Of(HostPath(options.stub_dir) / kSetupStubName);
  const std::string uninst_stub_path = Utf8Of(HostPath(options.stub_dir) / kUninstStubName);
  std::unique_ptr<platform::File> setup_stub = OpenStub(setup_stub_path, &problems, &setup_image);
  std::unique_ptr<platform::File> uninst_stub;
  // The uninstaller stub is needed only when the builder adds the uninstaller itself.
  if (!in.payload_has_uninstaller)
    uninst_stub = OpenStub(uninst_stub_path, &problems, &uninst_image);
  if (!problems.empty()) throw BuildProblems(std::move(problems));

  // The rows in manifest order, the uninstaller last when the builder adds it.
  std::vector<Text> installed;
  std::int64_t payload_bytes = 0;
  for (const PayloadFile& f : in.payload) {
    installed.push_back(f.row.folder + f.row.name);
    payload_bytes += f.size;
  }
  // Kept in memory so the package callback can add it after the payload files.
  MemoryFile uninstaller;
  if (!in.payload_has_uninstaller) {
    installed.push_back(kUninstallerName);
    // Its size counts in the required space, which it carries itself: the uninstaller with the
    // final text is at most a few bytes longer than with a provisional one, and a file-aligned
    // image does not grow for that.
    std::vector<ResourceInput> r =
        CommonResources(in, given_space.value_or(RequiredSpaceText(payload_bytes)), *uninst_image);
    r.push_back({ResourceId::Id(kRtRcData), ResourceId::Name(params::kInstalledFilesName), 0,
                 InstalledFilesResource(installed)});
    AddProgramIdentity(d, *uninst_stub, *uninst_image, d.product.DisplayNameEn + u" Uninstaller",
                       kUninstallerName, &r);
    // First pass, using a provisional space computed from the payload files alone; its size is
    // then added to payload_bytes.
    WriteImageWithResources(*uninst_stub, *uninst_image, r, nullptr, uninstaller);
    payload_bytes += uninstaller.Size();
  }
  const Text required_space = given_space.value_or(RequiredSpaceText(payload_bytes));
  // A second pass is needed only when the space is computed. A given space was already final in
  // the first pass.
  if (!in.payload_has_uninstaller && !given_space) {
    // Written again with the final text.
    MemoryFile again;
    std::vector<ResourceInput> r = CommonResources(in, required_space, *uninst_image);
    r.push_back({ResourceId::Id(kRtRcData), ResourceId::Name(params::kInstalledFilesName), 0,
                 InstalledFilesResource(installed)});
    AddProgramIdentity(d, *uninst_stub, *uninst_image, d.product.DisplayNameEn + u" Uninstaller",
                       kUninstallerName, &r);
    WriteImageWithResources(*uninst_stub, *uninst_image, r, nullptr, again);
    uninstaller = std::move(again);
  }

  // The setup carries the same strings and icons as the uninstaller, numbered from its own stub's
  // icon ids.
  std::vector<ResourceInput> resources = CommonResources(in, required_space, *setup_image);
  resources.push_back({ResourceId::Id(kRtRcData),
                       ResourceId::Name(params::BannerName(params::kLanguageChinese)), 0,
                       in.banner_cn});
  resources.push_back({ResourceId::Id(kRtRcData),
                       ResourceId::Name(params::BannerName(params::kLanguageEnglish)), 0,
                       in.banner_en});
  resources.push_back({ResourceId::Id(kRtBitmap), ResourceId::Name(params::kHeaderIconName), 0,
                       BitmapResource(in.header_icon)});
  for (const auto& [language, bytes] : {std::pair{params::kLanguageChinese, &in.banner_cn_2x},
                                        std::pair{params::kLanguageEnglish, &in.banner_en_2x}}) {
    // Double-size banners and the double-size header icon are optional; empty inputs are skipped.
    if (bytes->empty()) continue;
    resources.push_back({ResourceId::Id(kRtRcData),
                         ResourceId::Name(params::BannerName(language) + params::kDoubleSizeSuffix),
                         0, *bytes});
  }
  if (!in.header_icon_2x.empty()) {
    resources.push_back(
        {ResourceId::Id(kRtBitmap),
         ResourceId::Name(Text(params::kHeaderIconName) + params::kDoubleSizeSuffix), 0,
         BitmapResource(in.header_icon_2x)});
  }
  AddProgramIdentity(d, *setup_stub, *setup_image, d.product.DisplayNameEn + u" Setup",
                     kSetupFileName, &resources);

  // The package's checksum, filled in once the package is written.
  const std::size_t checksum_index = resources.size();
  resources.push_back({ResourceId::Name(params::kPackageType),
                       ResourceId::Name(params::kPackageChecksumName), 0,
                       package::EncodePackageChecksum({})});

  package::PackOptions pack;
  pack.cipher = d.cipher;
  pack.digest = d.digest;
  // Without a seed, the envelope stays as PackOptions defaults it.
  if (options.seed) pack.envelope = SeededEnvelope(*options.seed, d.cipher);
  pack.compression = options.compression.value_or(d.compression);
  pack.jobs = options.jobs;
  if (pack.compression == package::Compression::kLzma) {
    if (options.zlib_compressor) {
      throw platform::EFormatError(u"--zlib chooses a zlib compressor; not with lzma compression");
    }
    // An explicit level (0 or above) wins; otherwise each compressor has its own default, with
    // zlib falling back to its maximum level.
    pack.level = options.level >= 0 ? options.level : package::kDefaultLzmaLevel;
  } else {
    pack.compressor = options.zlib_compressor ? package::MemberCompressor::kZlib
                                              : package::MemberCompressor::kLibdeflate;
    pack.level = options.level >= 0        ? options.level
                 : options.zlib_compressor ? package::kMaxZlibLevel
                                           : package::kDefaultPackLevel;
  }
  if (options.on_progress) {
    // Progress is reported against payload_bytes, which includes the uninstaller's size when it is
    // added.
    pack.on_progress = [&options, payload_bytes](std::int64_t done) {
      options.on_progress(done, payload_bytes);
    };
  }

  platform::Os& os = platform::CurrentOs();
  const fs::path output = HostPath(options.output);
  // Everything is written under ".partial" and renamed only after verification, so the output path
  // never holds an unverified setup.
  const fs::path partial = HostPath(options.output + ".partial");
  const Text partial_os = platform::HostPathToOsPath(Utf8Of(partial));
  BuildResult result;
  try {
    {
      std::unique_ptr<platform::File> out = os.CreateFileForWrite(partial_os);
      if (!out) throw platform::EWriteError(u"Cannot create " + partial_os);
      StreamedResource package{
          ResourceId::Name(params::kPackageType), ResourceId::Name(params::kPackageName), 0,
          [&](platform::File& sink) {
            // Every package byte passes through the checksummer on its way to the image.
            ChecksummingFile checked(sink);
            package::PackageWriter writer(std::make_unique<ForwardingFile>(checked), pack);
            for (const PayloadFile& f : in.payload) {
              std::unique_ptr<platform::File> source =
                  os.OpenFileForRead(platform::HostPathToOsPath(f.host_path));
              if (!source) throw platform::EReadError(u"Cannot open " + Utf8ToText(f.host_path));
              writer.AddFile(f.row, *source);
            }
            if (!in.payload_has_uninstaller) {
              // The uninstaller was just written, so its position is at the end; rewind before it
              // is packed.
              uninstaller.Seek(0, platform::SeekOrigin::kBegin);
              // Added last with an empty folder, matching its place at the end of the installed
              // list.
              writer.AddFile({Text(), kUninstallerName}, uninstaller);
            }
            writer.Finish();
            // Set after Finish so the checksum covers every package byte; the resource is written
            // after the streamed bytes.
            resources[checksum_index].bytes = package::EncodePackageChecksum(checked.Result());
          }};
      // Runs the package callback while writing, then writes the remaining resources.
      const WrittenImage written =
          WriteImageWithResources(*setup_stub, *setup_image, resources, &package, *out);
      result.setup_bytes = written.file_size;
      result.package_offset = written.streamed_offset;
      result.package_bytes = written.streamed_size;
    }
    // Read back what was written: the resources through a fresh reader, the package in full.
    std::unique_ptr<platform::File> back = os.OpenFileForRead(partial_os);
    if (!back) throw platform::EReadError(u"Cannot read back " + partial_os);
    const PeImage image(*back);
    const ResourceEntry* pkg =
        image.Find(ResourceId::Name(params::kPackageType), ResourceId::Name(params::kPackageName));
    // The package must be found at the offset the writer reported, and a string from the table
    // must read back unchanged.
    if (!pkg || pkg->file_offset != result.package_offset ||
        LoadString(*back, image, params::kIdExeBaseName, params::kStringTableLanguage) !=
            d.product.ExeBaseName) {
      throw platform::EFormatError(u"The written setup does not read back as written");
    }
    package::FileRange range(*back, pkg->file_offset, pkg->size);
    const std::vector<Text> faults = package::VerifyPackage(range, Text());
    if (!faults.empty()) {
      std::string all = "The written package does not verify:";
      for (const Text& f : faults) all += "\n  " + TextToUtf8(f);
      throw platform::EFormatError(Utf8ToText(all));
    }
  } catch (...) {
    // Any failure, including one from the callback, removes the partial file before rethrowing.
    RemoveQuietly(partial);
    throw;
  }
  std::error_code ec;
  fs::rename(partial, output, ec);
  if (ec) {
    // Windows' rename does not replace an existing file everywhere.
    fs::remove(output, ec);
    fs::rename(partial, output, ec);
  }
  if (ec) {
    // By this point the fallback may already have removed the old output.
    RemoveQuietly(partial);
    throw platform::EWriteError(Utf8ToText("Cannot write " + options.output + ": " + ec.message()));
  }
  // Counts the payload rows plus the uninstaller when the builder added it.
  result.files = static_cast<int>(installed.size());
  result.payload_bytes = payload_bytes;
  result.uninstaller_added = !in.payload_has_uninstaller;
  // A version that parses with a note is reported in the result's notes rather than failing the
  // build.
  if (std::string note; ParseFileVersion(d.product.Version, &note), !note.empty()) {
    result.notes.push_back("[product] Version \"" + TextToUtf8(d.product.Version) + "\": " + note);
  }
  return result;
}

}  // namespace builder

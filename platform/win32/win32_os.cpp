/*
 * Implements the Os boundary over the real Win32 API, one thin method per call: each turns Text
 * into a NUL-terminated wide string and a Handle into the native handle type, calls Windows, and
 * hands back the result with the last error as Windows left it. Kernel handles and COM references
 * are held by small owners (UniqueHandle, ComPtr, the deleters) that free them on every return
 * path. Win32File wraps one file handle, and Win32ShellLink wraps one COM shell link object,
 * asking it for further interfaces only when a method first needs them. Calls that fill
 * caller-sized buffers either size them in a first call or grow and retry until the text fits.
 */
#include "platform/win32/win32_os.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/win32/windows_api.h"

namespace platform {

// Text goes to the wide API by reinterpreting char16_t as wchar_t, and ToGuid copies Guid bytewise
// into GUID; these checks stop the build where either would not match.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");
static_assert(sizeof(Guid) == sizeof(GUID), "Guid mirrors GUID");

namespace {

// Valid only while text is unchanged; every caller here passes it straight into a single API call.
// c_str gives the terminating NUL the API needs.
const wchar_t* W(const Text& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
// Null means "no text" to the APIs that accept it; for example, FindWindowW then matches any class
// or any title.
const wchar_t* WOrNull(const Text* text) { return text != nullptr ? W(*text) : nullptr; }
const wchar_t* WOrNull(const std::optional<Text>& text) {
  return text.has_value() ? W(*text) : nullptr;
}

// The text of a buffer of at most max characters, up to its first NUL.
Text TextUpToNul(const wchar_t* buffer, std::size_t max) {
  // Stops at max even without a NUL, so a buffer filled to its end is never read past. For
  // example, "ab\0xy" with max 5 gives "ab", and "abcde" with max 5 gives all five characters.
  std::size_t n = 0;
  while (n < max && buffer[n] != L'\0') ++n;
  return Text(reinterpret_cast<const char16_t*>(buffer), n);
}

template <typename T>
T FromHandle(Handle handle) {
  // Handles cross the boundary opaquely; casting back gives the same HKEY, HWND or HINSTANCE that
  // ToHandle produced.
  return reinterpret_cast<T>(handle);
}
template <typename T>
Handle ToHandle(T value) {
  return reinterpret_cast<Handle>(value);
}

GUID ToGuid(const Guid& guid) {
  GUID result;
  // The bytes are copied rather than the pointer cast, so that no GUID is read through a Guid
  // pointer; the equal size is checked above.
  std::memcpy(&result, &guid, sizeof result);
  return result;
}

// Closes a kernel handle when it goes out of scope.
class UniqueHandle {
 public:
  // Takes ownership of handle. Both null and INVALID_HANDLE_VALUE count as "none", because Win32
  // functions signal failure with one or the other.
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// Owns one reference to a COM interface.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // Adopts a reference the caller already holds, with no AddRef, as QueryInterface and
  // CoCreateInstance hand them out.
  explicit ComPtr(T* pointer) : pointer_(pointer) {}
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  // Releases the old reference before taking the new one; Reset() with no argument just drops it.
  void Reset(T* pointer = nullptr) {
    if (pointer_ != nullptr) pointer_->Release();
    pointer_ = pointer;
  }
  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

 private:
  T* pointer_ = nullptr;
};

// Frees shell item lists and other memory that the shell hands out through the COM allocator.
struct CoTaskMemDeleter {
  void operator()(void* p) const { ::CoTaskMemFree(p); }
};
using PidlPtr = std::unique_ptr<ITEMIDLIST, CoTaskMemDeleter>;

// Frees a buffer that FormatMessageW allocated.
struct LocalDeleter {
  void operator()(void* p) const { ::LocalFree(p); }
};

class Win32File : public File {
 public:
  // The handle is closed when this object is destroyed.
  explicit Win32File(HANDLE handle) : handle_(handle) {}

  bool Read(void* buffer, std::uint32_t size, std::uint32_t* read) override {
    DWORD got = 0;
    // *read gets whatever ReadFile reported, even on failure. A success with 0 bytes is the end of
    // the file.
    const BOOL ok = ::ReadFile(handle_.get(), buffer, size, &got, nullptr);
    *read = got;
    return ok != FALSE;
  }

  bool Write(const void* buffer, std::uint32_t size) override {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // WriteFile may take fewer bytes than asked, so the loop advances by what was written. For
    // example, 10 bytes written as 6 and then 4 makes a second call with bytes + 6 and size 4.
    while (size > 0) {
      DWORD written = 0;
      if (!::WriteFile(handle_.get(), bytes, size, &written, nullptr)) return false;
      if (written == 0) {
        // A write that makes no progress would loop for ever; report it as the full disk it is.
        ::SetLastError(ERROR_DISK_FULL);
        return false;
      }
      bytes += written;
      size -= written;
    }
    return true;
  }

  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    // SeekOrigin is cast straight to the move method, so its values must equal FILE_BEGIN,
    // FILE_CURRENT and FILE_END. On failure this returns -1 and leaves the last error as
    // SetFilePointerEx set it.
    if (!::SetFilePointerEx(handle_.get(), distance, &position, static_cast<DWORD>(origin))) {
      return -1;
    }
    return position.QuadPart;
  }

  std::int64_t Size() override {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle_.get(), &size)) return -1;
    return size.QuadPart;
  }

 private:
  UniqueHandle handle_;
};

// The shell link object behind the boundary's single-object view. COM hands out one pointer per
// interface; this keeps the IUnknown it was created with and asks for IShellLinkW and
// IPersistFile when a method of theirs is first used.
class Win32ShellLink : public ShellLink {
 public:
  // Takes over the reference CoCreateInstance returned. link_ and file_ stay empty until a method
  // needs them.
  explicit Win32ShellLink(IUnknown* unknown) : unknown_(unknown) {}

  // Only tests for the interface: a pointer obtained is released at once, so nothing is kept and
  // only hr reaches the caller.
  HResult QueryInterface(const Guid& iid) override {
    const GUID guid = ToGuid(iid);
    void* pointer = nullptr;
    const HRESULT hr = unknown_->QueryInterface(guid, &pointer);
    if (SUCCEEDED(hr) && pointer != nullptr) static_cast<IUnknown*>(pointer)->Release();
    return hr;
  }

  HResult SetPath(const Text& path) override {
    // When the object lacks IShellLinkW, the link is not called and E_NOINTERFACE is returned.
    if (!Ensure(IID_IShellLinkW, link_)) return E_NOINTERFACE;
    return link_->SetPath(W(path));
  }

  HResult SetWorkingDirectory(const Text& dir) override {
    if (!Ensure(IID_IShellLinkW, link_)) return E_NOINTERFACE;
    return link_->SetWorkingDirectory(W(dir));
  }

  HResult Resolve(Handle window, std::uint32_t flags) override {
    if (!Ensure(IID_IShellLinkW, link_)) return E_NOINTERFACE;
    return link_->Resolve(FromHandle<HWND>(window), flags);
  }

  HResult GetPath(Text* path, std::uint32_t buffer_chars, std::uint32_t flags) override {
    // Cleared first, so that every failure leaves path empty.
    path->clear();
    if (!Ensure(IID_IShellLinkW, link_)) return E_NOINTERFACE;
    // The count goes to GetPath as an int.
    if (buffer_chars > INT_MAX) return E_INVALIDARG;
    // One wide character more than buffer_chars stays NUL, and TextUpToNul reads at most
    // buffer_chars, so an unterminated answer is still bounded. For example, 260 gives a buffer of
    // 261 characters.
    std::vector<wchar_t> buffer(buffer_chars + 1, L'\0');
    WIN32_FIND_DATAW find_data{};
    const HRESULT hr =
        link_->GetPath(buffer.data(), static_cast<int>(buffer_chars), &find_data, flags);
    if (SUCCEEDED(hr)) *path = TextUpToNul(buffer.data(), buffer_chars);
    return hr;
  }

  HResult Load(const Text& file, std::uint32_t mode) override {
    // IPersistFile is asked for separately from IShellLinkW, on the first Load or Save.
    if (!Ensure(IID_IPersistFile, file_)) return E_NOINTERFACE;
    return file_->Load(W(file), mode);
  }

  HResult Save(const Text& file, bool remember) override {
    if (!Ensure(IID_IPersistFile, file_)) return E_NOINTERFACE;
    return file_->Save(W(file), remember ? TRUE : FALSE);
  }

 private:
  template <typename T>
  bool Ensure(REFIID iid, ComPtr<T>& target) {
    // A cached pointer is reused without asking again. A failed query leaves target empty, so the
    // next call tries again.
    if (target) return true;
    void* pointer = nullptr;
    if (FAILED(unknown_->QueryInterface(iid, &pointer)) || pointer == nullptr) return false;
    target.Reset(static_cast<T*>(pointer));
    return true;
  }

  ComPtr<IUnknown> unknown_;
  ComPtr<IShellLinkW> link_;
  ComPtr<IPersistFile> file_;
};

}  // namespace

// --- Registry ------------------------------------------------------------------------------------

LStatus Win32Os::RegCreateKeyEx(Handle root, const Text& sub_key, std::uint32_t options,
                                std::uint32_t access, Handle* key) {
  HKEY result = nullptr;
  // The disposition output is not asked for. *key is 0 on any failure so that no stale handle
  // reaches the caller. The registry functions return their error as the status rather than
  // through the last error.
  const LONG status = ::RegCreateKeyExW(FromHandle<HKEY>(root), W(sub_key), 0, nullptr, options,
                                        access, nullptr, &result, nullptr);
  *key = status == ERROR_SUCCESS ? ToHandle(result) : 0;
  return status;
}

LStatus Win32Os::RegOpenKeyEx(Handle root, const Text& sub_key, std::uint32_t access, Handle* key) {
  HKEY result = nullptr;
  const LONG status = ::RegOpenKeyExW(FromHandle<HKEY>(root), W(sub_key), 0, access, &result);
  *key = status == ERROR_SUCCESS ? ToHandle(result) : 0;
  return status;
}

LStatus Win32Os::RegQueryValueEx(Handle key, const Text& name, std::uint32_t* type,
                                 std::uint8_t* data, std::uint32_t* size) {
  DWORD value_type = 0;
  // A null size means the caller wants only the type or presence of the value; data may be null to
  // ask for the size. When data is too small, *size comes back holding the size needed with
  // ERROR_MORE_DATA.
  DWORD value_size = size != nullptr ? *size : 0;
  const LONG status = ::RegQueryValueExW(FromHandle<HKEY>(key), W(name), nullptr, &value_type, data,
                                         size != nullptr ? &value_size : nullptr);
  // type and size are written back whatever the status; the type reads 0 where the call left it
  // untouched.
  if (type != nullptr) *type = value_type;
  if (size != nullptr) *size = value_size;
  return status;
}

LStatus Win32Os::RegSetValueEx(Handle key, const Text& name, std::uint32_t type,
                               const std::uint8_t* data, std::uint32_t size) {
  return ::RegSetValueExW(FromHandle<HKEY>(key), W(name), 0, type, data, size);
}

LStatus Win32Os::RegCloseKey(Handle key) { return ::RegCloseKey(FromHandle<HKEY>(key)); }

LStatus Win32Os::RegDeleteKey(Handle root, const Text& sub_key) {
  // RegDeleteKeyW removes only a key without subkeys; any refusal comes back as the status.
  return ::RegDeleteKeyW(FromHandle<HKEY>(root), W(sub_key));
}

// --- Windows and messages ------------------------------------------------------------------------

Handle Win32Os::FindWindow(const Text* class_name, const Text* title) {
  return ToHandle(::FindWindowW(WOrNull(class_name), WOrNull(title)));
}

Handle Win32Os::GetActiveWindow() { return ToHandle(::GetActiveWindow()); }

int Win32Os::MessageBox(Handle owner, const Text& text, const Text& caption, std::uint32_t flags) {
  // Returns the id of the button pressed (for example IDOK), or 0 when the box could not be shown.
  return ::MessageBoxW(FromHandle<HWND>(owner), W(text), W(caption), flags);
}

// --- ANSI code page ------------------------------------------------------------------------------

std::uint32_t Win32Os::GetACP() { return ::GetACP(); }

namespace {

// WideCharToMultiByte over a whole text; empty on failure. used_default may be null.
std::string ToMultiByte(UINT code_page, DWORD flags, TextView text, BOOL* used_default) {
  // Returns an empty string without calling the API. This also means an empty result cannot tell
  // empty input from failure.
  if (text.empty()) return {};
  if (text.size() > INT_MAX) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  // The first call, with no output buffer, returns the byte count needed, and the second call
  // fills a buffer of exactly that size. For example, u"abc" in code page 1252 needs 3.
  // used_default goes to both calls, so the second call's answer is the one that stands.
  const int needed =
      ::WideCharToMultiByte(code_page, flags, wide, length, nullptr, 0, nullptr, used_default);
  if (needed <= 0) return {};
  std::string result(static_cast<std::size_t>(needed), '\0');
  const int written = ::WideCharToMultiByte(code_page, flags, wide, length, result.data(), needed,
                                            nullptr, used_default);
  // Trims the string to what was actually written, or to empty on failure.
  result.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return result;
}

// MultiByteToWideChar over all the bytes; nullopt on failure.
std::optional<Text> ToWide(UINT code_page, DWORD flags, std::string_view bytes) {
  // Empty input is a success with empty text here, unlike in ToMultiByte.
  if (bytes.empty()) return Text();
  if (bytes.size() > INT_MAX) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  const int length = static_cast<int>(bytes.size());
  // Uses the same two-pass sizing as ToMultiByte. With MB_ERR_INVALID_CHARS, a byte sequence the
  // code page does not define fails the first call and gives nullopt.
  const int needed = ::MultiByteToWideChar(code_page, flags, bytes.data(), length, nullptr, 0);
  if (needed <= 0) return std::nullopt;
  std::vector<wchar_t> buffer(static_cast<std::size_t>(needed));
  const int written =
      ::MultiByteToWideChar(code_page, flags, bytes.data(), length, buffer.data(), needed);
  if (written <= 0) return std::nullopt;
  return Text(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<std::size_t>(written));
}

}  // namespace

// Flags 0 let Windows use its best-fit and default characters for anything the ANSI code page
// lacks.
std::string Win32Os::WideToAnsi(TextView text) { return ToMultiByte(CP_ACP, 0, text, nullptr); }

Text Win32Os::AnsiToWide(std::string_view bytes) {
  // Failure and empty input both give empty text here.
  return ToWide(CP_ACP, 0, bytes).value_or(Text());
}

bool Win32Os::IsValidCodePage(std::uint32_t code_page) {
  return ::IsValidCodePage(code_page) != FALSE;
}

std::string Win32Os::WideToCodePage(std::uint32_t code_page, TextView text, bool* used_default) {
  BOOL defaulted = FALSE;
  // WC_NO_BEST_FIT_CHARS turns a character without an exact byte into the default character and
  // sets defaulted, instead of giving a look-alike. used_default is dereferenced unconditionally,
  // so callers must pass one.
  std::string bytes = ToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, text, &defaulted);
  *used_default = defaulted != FALSE;
  return bytes;
}

std::optional<Text> Win32Os::CodePageToWide(std::uint32_t code_page, std::string_view bytes) {
  return ToWide(code_page, MB_ERR_INVALID_CHARS, bytes);
}

// --- Files and folders ---------------------------------------------------------------------------

bool Win32Os::FileExists(const Text& path) {
  // INVALID_FILE_ATTRIBUTES covers any failure (missing, denied, bad path), so both tests are then
  // false and the last error tells why.
  const DWORD attributes = ::GetFileAttributesW(W(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Win32Os::DirectoryExists(const Text& path) {
  const DWORD attributes = ::GetFileAttributesW(W(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Win32Os::CreateDirectory(const Text& path) {
  return ::CreateDirectoryW(W(path), nullptr) != FALSE;
}

bool Win32Os::RemoveDirectory(const Text& path) { return ::RemoveDirectoryW(W(path)) != FALSE; }

bool Win32Os::DeleteFile(const Text& path) { return ::DeleteFileW(W(path)) != FALSE; }

std::uint32_t Win32Os::GetFileAttributes(const Text& path) { return ::GetFileAttributesW(W(path)); }

std::unique_ptr<File> Win32Os::OpenFileForRead(const Text& path) {
  // FILE_SHARE_READ lets others read the file while it is open. An open for writing elsewhere
  // conflicts with this one, and the conflict fails whichever open comes second.
  HANDLE handle = ::CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32File>(handle);
}

std::unique_ptr<File> Win32Os::CreateFileForWrite(const Text& path) {
  // CREATE_ALWAYS truncates an existing file or creates a new one.
  HANDLE handle = ::CreateFileW(W(path), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // CREATE_ALWAYS reports an overwritten file through the last error even on success.
  ::SetLastError(ERROR_SUCCESS);
  return std::make_unique<Win32File>(handle);
}

std::uint32_t Win32Os::GetLastError() { return ::GetLastError(); }

void Win32Os::SetLastError(std::uint32_t code) { ::SetLastError(code); }

bool Win32Os::CopyFile(const Text& from, const Text& to, bool fail_if_exists) {
  return ::CopyFileW(W(from), W(to), fail_if_exists ? TRUE : FALSE) != FALSE;
}

bool Win32Os::MoveFileEx(const Text& from, const Text* to, std::uint32_t flags) {
  // to may be null: with MOVEFILE_DELAY_UNTIL_REBOOT, a null target schedules from for deletion at
  // the next restart.
  return ::MoveFileExW(W(from), WOrNull(to), flags) != FALSE;
}

bool Win32Os::ListDirectory(const Text& folder, std::vector<Text>* names) {
  names->clear();
  // Only a trailing backslash is recognised. For example, "C:\Temp" gives the pattern "C:\Temp\*",
  // and "C:\" gives "C:\*".
  const bool has_separator = !folder.empty() && folder.back() == u'\\';
  const Text pattern = folder + (has_separator ? u"*" : u"\\*");
  WIN32_FIND_DATAW data{};
  HANDLE find = ::FindFirstFileW(W(pattern), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    Text name = TextUpToNul(data.cFileName, MAX_PATH);
    // "." and ".." are dropped; every other name is kept in the order Windows returns it.
    if (name != u"." && name != u"..") names->push_back(std::move(name));
  } while (::FindNextFileW(find, &data));
  // Read before FindClose, which could overwrite it. ERROR_NO_MORE_FILES is the normal end; any
  // other code is put back and reported as a failure, with names holding what was read so far.
  const DWORD error = ::GetLastError();
  ::FindClose(find);
  if (error != ERROR_NO_MORE_FILES) {
    ::SetLastError(error);
    return false;
  }
  return true;
}

// --- Drives and system folder --------------------------------------------------------------------

std::uint32_t Win32Os::GetLogicalDrives() { return ::GetLogicalDrives(); }

std::uint32_t Win32Os::GetDriveType(const Text& root) { return ::GetDriveTypeW(W(root)); }

bool Win32Os::GetDiskFreeSpaceEx(const Text& root, std::int64_t* free_to_caller,
                                 std::int64_t* total) {
  ULARGE_INTEGER free_bytes;
  ULARGE_INTEGER total_bytes;
  // The third output, the total free space, is not asked for. free_bytes is what the calling user
  // may use, which quotas can make smaller than the volume's free space.
  if (!::GetDiskFreeSpaceExW(W(root), &free_bytes, &total_bytes, nullptr)) return false;
  if (free_to_caller != nullptr) *free_to_caller = static_cast<std::int64_t>(free_bytes.QuadPart);
  if (total != nullptr) *total = static_cast<std::int64_t>(total_bytes.QuadPart);
  return true;
}

std::uint32_t Win32Os::GetSystemDirectory(Text* dir, std::uint32_t buffer_chars) {
  // The buffer has one slot more than buffer_chars, and a buffer_chars of 0 passes null to ask
  // only for the size. For example, a 19-character system folder gives 19 and the text with
  // buffer_chars 20, but gives 20 and an empty dir with buffer_chars 19.
  std::vector<wchar_t> buffer(buffer_chars + std::size_t{1}, L'\0');
  const UINT result =
      ::GetSystemDirectoryW(buffer_chars > 0 ? buffer.data() : nullptr, buffer_chars);
  // A result of buffer_chars or more is the size needed; the buffer then holds nothing usable.
  if (result > 0 && result < buffer_chars) {
    *dir = TextUpToNul(buffer.data(), buffer_chars);
  } else {
    dir->clear();
  }
  return result;
}

// --- Process environment -------------------------------------------------------------------------

std::optional<Text> Win32Os::GetEnvironmentVariable(const Text& name) {
  std::vector<wchar_t> buffer(256);
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD result =
        ::GetEnvironmentVariableW(W(name), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (result == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return Text();  // set, but empty
    }
    // On success the result is the length without the NUL, so it is below the buffer size. For
    // example, a 300-character value first returns 301, the buffer grows to 302, and the next call
    // returns 300.
    if (result < buffer.size()) {
      return Text(reinterpret_cast<const char16_t*>(buffer.data()), result);
    }
    // Too small: result is the size needed, NUL included. The value may grow between calls.
    buffer.assign(result + std::size_t{1}, L'\0');
  }
}

Text Win32Os::GetTempPath() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  // GetTempPathW returns the size needed when the buffer is too small, so a length above MAX_PATH
  // is treated as failure, as is 0.
  if (length == 0 || length > MAX_PATH) return {};
  return TextUpToNul(buffer, length);
}

Text Win32Os::ModuleFileName() {
  // A path longer than the buffer is cut short (and not terminated on XP): grow until it fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A length equal to the buffer size means the path was cut short. The buffer grows by doubling
    // (260, 520, and so on up to 33280); a path still cut short at 33280 gives empty text.
    if (length < buffer.size()) return TextUpToNul(buffer.data(), length);
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

Text Win32Os::GetCommandLine() {
  const wchar_t* line = ::GetCommandLineW();
  // The process owns the line; it is copied up to its NUL.
  return line != nullptr ? Text(reinterpret_cast<const char16_t*>(line)) : Text();
}

void Win32Os::WriteStandardError(std::string_view utf8) {
  // A program of the GUI subsystem has a standard error only when its starter handed one over
  // (a redirection, a console it was started from).
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  // The UTF-8 bytes are written as they are, in one call, and the result of that call is not
  // checked.
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(error, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

bool Win32Os::CreateProcess(const Text& application, const Text& command_line,
                            const Text& directory) {
  // CreateProcessW may write into the command line: it gets a copy of its own.
  std::vector<wchar_t> line(command_line.begin(), command_line.end());
  // The command line gets the terminating NUL that CreateProcessW needs.
  line.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The call inherits no handles, passes no creation flags, and gives the child this process's
  // environment.
  if (!::CreateProcessW(W(application), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        W(directory), &startup, &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

void Win32Os::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

std::uint32_t Win32Os::WindowsMajorVersion() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // Reports the version the manifest allows, so it can differ from WindowsVersionText. Returns 0
  // on failure.
  if (!::GetVersionExW(&info)) return 0;
  return info.dwMajorVersion;
}

Text Win32Os::WindowsVersionText() {
  // RtlGetVersion tells the truth where GetVersionEx answers as the manifest allows.
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  // ntdll is loaded in every process, so GetModuleHandleW finds it without loading anything.
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const auto rtl_get_version =
      ntdll ? reinterpret_cast<RtlGetVersionFunction>(
                  reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
            : nullptr;
  // RtlGetVersion returns an NTSTATUS, where 0 is success. When it is missing or fails,
  // GetVersionExW answers instead, and the result is empty text when both fail. The text has the
  // form major.minor.build.
  if (!(rtl_get_version && rtl_get_version(&info) == 0) && !::GetVersionExW(&info)) return Text();
  const auto number = [](DWORD n) { return AsciiToText(std::to_string(n)); };
  return number(info.dwMajorVersion) + u"." + number(info.dwMinorVersion) + u"." +
         number(info.dwBuildNumber);
}

Text Win32Os::LocaleDecimalSeparator() {
  wchar_t buffer[16] = {};
  // length counts the NUL, and TextUpToNul stops there.
  const int length = ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 16);
  if (length <= 0) return {};
  return TextUpToNul(buffer, static_cast<std::size_t>(length));
}

CalendarDate Win32Os::LocalDate() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay};
}

std::uint16_t Win32Os::UserUiLanguage() { return ::GetUserDefaultUILanguage(); }

Text Win32Os::MessageFontName() {
  // The structure as Windows XP knows it: later versions accept that size too.
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof(metrics);
#if WINVER >= 0x0600
  // Built with Vista or later headers, the structure carries iPaddedBorderWidth; dropping it gives
  // the XP size, which is passed both in cbSize and as uiParam.
  metrics.cbSize -= sizeof(metrics.iPaddedBorderWidth);
#endif
  if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) return {};
  return TextUpToNul(metrics.lfMessageFont.lfFaceName, LF_FACESIZE);
}

Text Win32Os::SystemErrorMessage(std::uint32_t code) {
  wchar_t* raw = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  // The buffer is freed with LocalFree on every return path.
  const std::unique_ptr<wchar_t, LocalDeleter> message(raw);
  if (length == 0 || raw == nullptr) return {};
  // Any trailing line break of the system text is kept.
  return Text(reinterpret_cast<const char16_t*>(raw), length);
}

// --- COM and shell -------------------------------------------------------------------------------

HResult Win32Os::CreateShellLink(std::uint32_t context, const Guid& iid,
                                 std::unique_ptr<ShellLink>* link) {
  // Reset first, so that a failure leaves link empty.
  link->reset();
  void* pointer = nullptr;
  const HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, context, ToGuid(iid), &pointer);
  if (SUCCEEDED(hr) && pointer != nullptr) {
    *link = std::make_unique<Win32ShellLink>(static_cast<IUnknown*>(pointer));
  }
  return hr;
}

bool Win32Os::BrowseForFolder(Handle owner, const Text& title, int root_csidl, std::uint32_t flags,
                              Text* path) {
  LPITEMIDLIST root_raw = nullptr;
  // Without the root item the dialog starts at the desktop, as Windows does for a null root.
  if (FAILED(::SHGetSpecialFolderLocation(FromHandle<HWND>(owner), root_csidl, &root_raw))) {
    // The output is not relied on after a failure, so root is set to null explicitly.
    root_raw = nullptr;
  }
  // The root item is freed with CoTaskMemFree whichever way this returns.
  const PidlPtr root(root_raw);

  wchar_t display_name[MAX_PATH] = {};
  BROWSEINFOW info{};
  info.hwndOwner = FromHandle<HWND>(owner);
  info.pidlRoot = root.get();
  info.pszDisplayName = display_name;
  info.lpszTitle = W(title);
  info.ulFlags = flags;
  // SHBrowseForFolderW returns null on Cancel. display_name receives only the display name, which
  // is not used.
  const PidlPtr chosen(::SHBrowseForFolderW(&info));
  if (!chosen) return false;

  wchar_t buffer[MAX_PATH] = {};
  // Items without a file-system path, such as virtual folders, fail here and are reported as
  // false, just like Cancel.
  if (!::SHGetPathFromIDListW(chosen.get(), buffer)) return false;
  *path = TextUpToNul(buffer, MAX_PATH);
  return true;
}

bool Win32Os::ShellExecuteEx(ShellExecuteInfo* info) {
  SHELLEXECUTEINFOW sei{};
  // The caller's cbSize and fields are copied into a zeroed native structure; only hInstApp and
  // hProcess are copied back.
  sei.cbSize = info->cbSize;
  sei.fMask = info->fMask;
  sei.hwnd = FromHandle<HWND>(info->hwnd);
  sei.lpVerb = WOrNull(info->lpVerb);
  sei.lpFile = W(info->lpFile);
  sei.lpParameters = WOrNull(info->lpParameters);
  sei.lpDirectory = WOrNull(info->lpDirectory);
  sei.nShow = info->nShow;
  sei.hInstApp = FromHandle<HINSTANCE>(info->hInstApp);
  const BOOL ok = ::ShellExecuteExW(&sei);
  info->hInstApp = ToHandle(sei.hInstApp);
  // hProcess is set only when fMask asks for SEE_MASK_NOCLOSEPROCESS, and that handle is then the
  // caller's to close.
  info->hProcess = ToHandle(sei.hProcess);
  return ok != FALSE;
}

// --- Resources -----------------------------------------------------------------------------------

std::optional<Text> Win32Os::LoadResString(std::uint32_t id, std::uint16_t language) {
  // Strings live in blocks of 16: block id/16 + 1 holds, for each of its ids, a length (in
  // characters) followed by that many characters, without terminators.
  if (id > 0xFFFF) return std::nullopt;
  // A null module means the executable itself. The language must match exactly; there is no
  // fallback here. For example, id 35 is looked up in block 3 (35 / 16 + 1), at index 3 (35 % 16).
  HRSRC info = ::FindResourceExW(nullptr, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), language);
  if (info == nullptr) return std::nullopt;
  HGLOBAL loaded = ::LoadResource(nullptr, info);
  const auto* block = static_cast<const WORD*>(::LockResource(loaded));
  if (block == nullptr) return std::nullopt;
  // The block is a run of 16-bit units: each entry is a length followed by that many characters.
  const std::size_t units = ::SizeofResource(nullptr, info) / sizeof(WORD);
  std::size_t at = 0;
  // Skips the entries before the wanted index; for index 3, that is three steps of 1 + length
  // units each.
  for (std::uint32_t index = 0; index < id % 16; ++index) {
    if (at >= units) return std::nullopt;
    at += 1 + std::size_t{block[at]};
  }
  if (at >= units) return std::nullopt;
  // An entry of length 0 gives empty text, not nullopt.
  const std::size_t length = block[at];
  if (length > units - at - 1) return std::nullopt;  // a block cut short
  return Text(reinterpret_cast<const char16_t*>(block + at + 1), length);
}

std::optional<std::span<const std::uint8_t>> Win32Os::FindResourceBytes(const Text& name,
                                                                        const Text& type) {
  // Returns nullopt when the executable has no resource of that name and type.
  HRSRC info = ::FindResourceW(nullptr, W(name), W(type));
  if (info == nullptr) return std::nullopt;
  HGLOBAL loaded = ::LoadResource(nullptr, info);
  const void* bytes = ::LockResource(loaded);
  if (bytes == nullptr) return std::nullopt;
  // The span points into the loaded module's image; it is not copied and is never freed or
  // unlocked.
  return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(bytes),
                                       ::SizeofResource(nullptr, info));
}

}  // namespace platform

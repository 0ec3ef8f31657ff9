#include "platform/sim/DefaultsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <system_error>
#include <vector>

namespace orsolin::sim {

namespace fs = std::filesystem;

namespace {

std::string systemError(int code) { return std::generic_category().message(code); }

// Closes a descriptor on every path out of a function.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, answering close's own error (0 when none).
  int close() {
    int result = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

}  // namespace

DefaultsFile::DefaultsFile(fs::path path, std::ostream& errors) : path_(std::move(path)), errors_(errors) {}

DefaultsFile::DefaultsFile(fs::path path) : DefaultsFile(std::move(path), std::cerr) {}

std::optional<fs::path> DefaultsFile::defaultPath() {
  return defaultPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

std::optional<fs::path> DefaultsFile::defaultPath(const char* xdgConfigHome, const char* home) {
  // Relative values are ignored, as the base-directory convention asks.
  fs::path base;
  if (xdgConfigHome && fs::path(xdgConfigHome).is_absolute()) {
    base = xdgConfigHome;
  } else if (home && fs::path(home).is_absolute()) {
    base = fs::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  return base / "orsolin" / "defaults.json";
}

DefaultsFile::Reading DefaultsFile::read() const {
  Reading reading;
  FileDescriptor fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    int error = errno;
    // No file, or no directory to hold one yet: nothing stored so far.
    if (error == ENOENT || error == ENOTDIR) return reading;
    reading.state = FileState::Unusable;
    reading.problem = "cannot be read: " + systemError(error);
    return reading;
  }

  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      reading.state = FileState::Unusable;
      reading.problem = "cannot be read: " + systemError(errno);
      return reading;
    }
    text.append(buffer, static_cast<std::size_t>(count));
  }

  reading.state = FileState::Unusable;
  try {
    reading.domain = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    reading.problem = std::string("is not valid JSON: ") + error.what();
    return reading;
  }
  if (!reading.domain.is_object()) {
    reading.problem = "does not hold a JSON object";
    reading.domain = nlohmann::json::object();
    return reading;
  }
  reading.state = FileState::Valid;
  return reading;
}

void DefaultsFile::reportUnusable(const std::string& problem) {
  lastError_ = "the settings file " + path_.string() + ' ' + problem;
  if (reportedUnusable_) return;
  reportedUnusable_ = true;
  errors_ << "orsolin: " << *lastError_
          << "; the default settings apply, and the file will be kept aside before the next change is saved\n";
}

bool DefaultsFile::moveAside() {
  const std::string base = path_.string() + ".corrupt-";
  for (unsigned n = 1; n < 100000; ++n) {
    const std::string candidate = base + std::to_string(n);
    // link() refuses an existing name, so nothing is ever overwritten; where
    // links are impossible (a directory, some file systems) the name is
    // checked before renaming.
    if (::link(path_.c_str(), candidate.c_str()) == 0) {
      if (::unlink(path_.c_str()) != 0) {
        int error = errno;
        ::unlink(candidate.c_str());
        fail("cannot move the unusable file aside: " + systemError(error));
        return false;
      }
    } else if (errno == EEXIST) {
      continue;
    } else {
      std::error_code ignored;
      if (fs::symlink_status(candidate, ignored).type() != fs::file_type::not_found) continue;
      if (::rename(path_.c_str(), candidate.c_str()) != 0) {
        fail("cannot move the unusable file aside: " + systemError(errno));
        return false;
      }
    }
    movedAside_ = candidate;
    reportedUnusable_ = false;
    errors_ << "orsolin: the unusable settings file is kept as " << candidate << '\n';
    return true;
  }
  fail("no free name to keep the unusable file aside");
  return false;
}

void DefaultsFile::fail(const std::string& problem) {
  lastError_ = "cannot save the settings to " + path_.string() + ": " + problem;
  errors_ << "orsolin: " << *lastError_ << '\n';
}

bool DefaultsFile::writeAtomically(const std::string& text, std::string& problem) {
  fs::path directory = path_.parent_path();
  if (directory.empty()) directory = ".";

  std::string pattern = path_.string() + ".tmp-XXXXXX";
  std::vector<char> temporary(pattern.begin(), pattern.end());
  temporary.push_back('\0');
  FileDescriptor fd(::mkstemp(temporary.data()));
  if (fd.get() < 0) {
    problem = "cannot create a temporary file in " + directory.string() + ": " + systemError(errno);
    return false;
  }

  auto fail = [&](const std::string& what, int error) {
    problem = what + ": " + systemError(error);
    ::unlink(temporary.data());
    return false;
  };

  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(fd.get(), data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write the temporary file", errno);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::fsync(fd.get()) != 0) return fail("cannot flush the temporary file", errno);
  if (int error = fd.close(); error != 0) return fail("cannot close the temporary file", error);
  if (::rename(temporary.data(), path_.c_str()) != 0) return fail("cannot replace the file", errno);

  // Makes the rename itself durable; the new file is complete either way.
  FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return true;
}

nlohmann::json DefaultsFile::load() {
  Reading reading = read();
  if (reading.state == FileState::Unusable) {
    reportUnusable(reading.problem);
    return nlohmann::json::object();
  }
  reportedUnusable_ = false;
  lastError_.reset();
  return std::move(reading.domain);
}

void DefaultsFile::save(const nlohmann::json& domain) {
  // Looked at again before every write: a file spoilt since it was loaded is
  // kept too.
  Reading current = read();
  if (current.state == FileState::Unusable) {
    reportUnusable(current.problem);
    if (!moveAside()) return;
  }

  std::error_code error;
  if (!path_.parent_path().empty()) fs::create_directories(path_.parent_path(), error);
  if (error) {
    fail("cannot create " + path_.parent_path().string() + ": " + error.message());
    return;
  }
  // Invalid UTF-8 in a value is replaced rather than refused, so a save
  // never throws.
  std::string text = domain.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::string problem;
  if (!writeAtomically(text, problem)) {
    fail(problem);
    return;
  }
  lastError_.reset();
}

}  // namespace orsolin::sim

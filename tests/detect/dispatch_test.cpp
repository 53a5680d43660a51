// The dispatch: detection first, then the one reader of the detected format.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "detect/dispatch.h"
#include "ole/cfb_builder.h"
#include "support/zip_builder.h"

namespace quarn::detect {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string temp_path(const char* name) {
  return (std::filesystem::temp_directory_path() / ("quarn-dispatch-" + std::to_string(::getpid()) + "-" + name))
      .string();
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(Dispatch, EmptyInputIsUnknown) {
  auto r = parse_bytes({});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Unknown file format");
  const std::string path = temp_path("empty");
  write_file(path, {});
  auto f = parse_file(path);
  std::filesystem::remove(path);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().kind(), Error::Kind::UnknownFormat);
}

TEST(Dispatch, UnreadablePathsAreIo) {
  auto missing = parse_file(temp_path("absent"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), Error::Kind::Io);
  auto folder = parse_file(std::filesystem::temp_directory_path().string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind(), Error::Kind::Io);
}

TEST(Dispatch, DetectionFailuresPassThrough) {
  const Bytes zip = test_support::ZipBuilder().add("word/document.xml", "<w:document/>").build();
  auto r = parse_bytes(zip);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Missing component: [Content_Types].xml");
}

}  // namespace
}  // namespace quarn::detect

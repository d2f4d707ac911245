// JSONTestSuite's parsing cases (tests/suites/jsontestsuite, MIT; see tests/suites/README.md)
// through the content reader, on one thread and on the helper threads: every text the suite says
// must be refused is refused, and every one it says must be accepted is read when it is an
// object (a content file is one; any other document is refused as no content file).
#include <gtest/gtest.h>

#include <filesystem>

#include "../common/test_env.h"
#include "content/content_reader.h"
#include "engine/files.h"

namespace nz {
namespace {

namespace fs = std::filesystem;

TEST(JsonTestSuite, RefusedAndAcceptedAsTheSuiteSays) {
  const fs::path dir = fs::path(test::SourceDir()) / "tests/suites/jsontestsuite/test_parsing";
  int refused = 0, objects = 0, others = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    const char kind = name[0];
    if (kind != 'n' && kind != 'y') continue;
    SCOPED_TRACE(name);
    auto text = ReadFile(e.path().string());
    ASSERT_TRUE(text.has_value());
    // An object, as far as its first character outside blanks says.
    const size_t first = text->find_first_not_of(" \t\r\n");
    const bool object = first != std::string::npos && (*text)[first] == '{';
    for (size_t parallel : {SIZE_MAX, size_t{0}}) {
      ContentReadOptions options;
      options.parallelBytes = parallel;
      ContentReader reader(options);
      RemoteData data;
      ContentError error;
      const bool read = reader.Read(*text, data, &error);
      if (kind == 'n') {
        EXPECT_FALSE(read) << "threads " << (parallel == 0);
      } else {
        EXPECT_EQ(read, object) << error.ToString() << " threads " << (parallel == 0);
        EXPECT_EQ(reader.RepairCount(), 0u) << "the suite's accepted texts are all sound";
      }
    }
    kind == 'n' ? ++refused : object ? ++objects : ++others;
  }
  EXPECT_EQ(refused, 188);
  EXPECT_EQ(objects + others, 95);
  EXPECT_GT(objects, 10);
}

}  // namespace
}  // namespace nz

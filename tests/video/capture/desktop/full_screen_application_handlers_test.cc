#include "video/capture/desktop/full_screen_application_handlers.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/video/capture/desktop/x11_test_window.h"
#include "tests/video/capture/desktop/xvfb_server.h"
#include "video/capture/desktop/proc_info.h"

namespace vexo {
namespace {

using x11_test::TestWindow;
using Handler = TitleRuleFullScreenHandler;

// A process running under an application's executable name: a copy of
// sleep(1) named so, in a directory of its own.
class NamedProcess {
 public:
  explicit NamedProcess(const std::string& name) {
    std::string dir_template_buffer =
        vexo_test::TempRoot() + "/fs_handler_XXXXXX";
    char* dir_template = dir_template_buffer.data();
    if (!mkdtemp(dir_template))
      return;
    dir_ = dir_template;
    path_ = dir_ + "/" + name;
    {
      std::ifstream in("/bin/sleep", std::ios::binary);
      std::ofstream out(path_, std::ios::binary);
      out << in.rdbuf();
    }
    chmod(path_.c_str(), 0700);
    pid_ = fork();
    if (pid_ == 0) {
      execl(path_.c_str(), path_.c_str(), "60", nullptr);
      _exit(127);
    }
    // The exec has happened once /proc shows the copy as the executable.
    char buffer[4096];
    for (int i = 0; i < 1000; ++i) {
      if (proc_pidpath(pid_, buffer, sizeof(buffer)) > 0 &&
          std::string(buffer) == path_) {
        break;
      }
      usleep(1000);
    }
  }
  ~NamedProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (!path_.empty())
      unlink(path_.c_str());
    if (!dir_.empty())
      rmdir(dir_.c_str());
  }
  int pid() const { return pid_; }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
  int pid_ = -1;
};

TestWindow::Options Window(const std::string& title,
                           const std::string& owner,
                           int pid) {
  TestWindow::Options options;
  options.title = title;
  options.wm_class = owner;
  options.pid = pid;
  return options;
}

DesktopCapturer::SourceList List(const std::vector<const TestWindow*>& order) {
  DesktopCapturer::SourceList list;
  for (const TestWindow* window : order) {
    DesktopCapturer::Source source;
    source.id = window->id();
    list.push_back(source);
  }
  return list;
}

TEST(TitleRulesTest, Table) {
  const struct {
    Handler::TitleRule rule;
    const char* shared;
    const char* title;
    bool expected;
  } cases[] = {
      {Handler::SlideShowRule, "", "anything", true},
      {Handler::SlideShowRule, "deck", "my deck.pptx", true},
      {Handler::SlideShowRule, "deck", "PowerPoint Slide Show - x", true},
      {Handler::SlideShowRule, "deck", "PowerPoint 幻灯片放映 - x", true},
      {Handler::SlideShowRule, "deck", "PowerPoint 演示者视图", true},
      {Handler::SlideShowRule, "deck", "PowerPoint Slide", false},
      {Handler::SlideShowRule, "deck", "notes", false},
      {Handler::BothTitledRule, "a", "b", true},
      {Handler::BothTitledRule, "a", "", false},
      {Handler::BothTitledRule, "", "b", false},
      {Handler::UntitledWindowRule, "a", "", true},
      {Handler::UntitledWindowRule, "", "", false},
      {Handler::UntitledWindowRule, "a", "b", false},
      {Handler::EqualTitleRule, "a", "a", true},
      {Handler::EqualTitleRule, "a", "ab", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.shared) + " / " + c.title);
    EXPECT_EQ(c.rule(c.shared, c.title), c.expected);
  }
}

TEST(ProcPidPathTest, OwnExecutableAndMissingProcess) {
  char buffer[4096];
  const int length = proc_pidpath(getpid(), buffer, sizeof(buffer));
  ASSERT_GT(length, 0);
  EXPECT_EQ(buffer[0], '/');
  EXPECT_EQ(static_cast<size_t>(length), std::string(buffer).size());
  EXPECT_LE(proc_pidpath(0, buffer, sizeof(buffer)), 0);
  EXPECT_LE(proc_pidpath(getpid(), buffer, 4), 0);  // Does not fit.
}

class PresentationHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.ok()) << server_.error(); }
  xvfb_test::XvfbServer server_{1920, 1080};
};

TEST_F(PresentationHandlerTest, FactoryPicksByApplicationThenOwner) {
  NamedProcess powerpoint("Microsoft PowerPoint");
  NamedProcess keynote("Keynote");
  ASSERT_GT(powerpoint.pid(), 0);
  const int self = getpid();
  const struct {
    int pid;
    const char* owner;
    const char* kind;  // "title", "firefox" or "none"
  } cases[] = {
      {powerpoint.pid(), "Anything", "title"},
      {keynote.pid(), "Firefox", "title"},  // The application decides first.
      {self, "OpenOffice", "title"},
      {self, "WPS Office", "title"},
      {self, "Safari浏览器", "title"},
      {self, "Firefox", "firefox"},
      {self, "firefox", "none"},
      {self, "Editor", "none"},
      {0, "Firefox", "none"},  // No process: no path, no handler.
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.owner);
    TestWindow window(10, 10, 300, 200, 0x202020,
                      Window("doc", c.owner, c.pid));
    ASSERT_TRUE(window.ok());
    std::unique_ptr<FullScreenApplicationHandler> handler =
        CreateFullScreenAppHandler(window.id());
    const std::string kind =
        !handler                                                   ? "none"
        : dynamic_cast<FirefoxFullScreenHandler*>(handler.get())   ? "firefox"
        : dynamic_cast<TitleRuleFullScreenHandler*>(handler.get()) ? "title"
                                                                   : "other";
    EXPECT_EQ(kind, c.kind);
    if (handler) {
      EXPECT_EQ(handler->GetSourceId(), window.id());
    }
  }
}

TEST_F(PresentationHandlerTest,
       PowerPointSlideShowCountsOnlyBeforeTheDocument) {
  NamedProcess powerpoint("Microsoft PowerPoint");
  const int pid = powerpoint.pid();
  TestWindow document(100, 100, 800, 600, 0x303030,
                      Window("deck.pptx", "PowerPoint", pid));
  TestWindow show(
      0, 0, 1920, 1080, 0x404040,
      Window("PowerPoint Slide Show - deck.pptx", "PowerPoint", pid));
  TestWindow stranger(0, 0, 1920, 1080, 0x505050,
                      Window("PowerPoint Slide Show - x", "Other", getpid()));
  auto handler = CreateFullScreenAppHandler(document.id());
  ASSERT_TRUE(handler);
  EXPECT_EQ(
      handler->FindFullScreenWindow(List({&stranger, &show, &document}), 1),
      static_cast<int64_t>(show.id()));
  // The same time stamp keeps the cache built from the first list.
  EXPECT_EQ(handler->FindFullScreenWindow(List({&document}), 1),
            static_cast<int64_t>(show.id()));
  EXPECT_EQ(handler->FindFullScreenWindow(List({&document, &show}), 2), 0);
  // A window of another process is never a candidate.
  EXPECT_EQ(handler->FindFullScreenWindow(List({&stranger, &document}), 3), 0);
}

TEST_F(PresentationHandlerTest, KeynoteNeverChoosesAnUntitledWindow) {
  NamedProcess keynote("Keynote");
  const int pid = keynote.pid();
  TestWindow document(100, 100, 800, 600, 0x303030,
                      Window("talk", "Keynote", pid));
  TestWindow untitled(0, 0, 1920, 1080, 0x404040, Window("", "Keynote", pid));
  TestWindow titled_small(0, 0, 640, 480, 0x505050,
                          Window("play", "Keynote", pid));
  TestWindow titled(0, 0, 1920, 1080, 0x606060, Window("play", "Keynote", pid));
  auto handler = CreateFullScreenAppHandler(document.id());
  ASSERT_TRUE(handler);
  EXPECT_EQ(handler->FindFullScreenWindow(
                List({&untitled, &titled_small, &document}), 1),
            0);
  EXPECT_EQ(
      handler->FindFullScreenWindow(List({&untitled, &titled, &document}), 2),
      static_cast<int64_t>(titled.id()));
}

TEST_F(PresentationHandlerTest, UntitledRuleNeedsATitledSharedWindow) {
  const int self = getpid();
  for (const char* shared_title : {"report.odp", ""}) {
    SCOPED_TRACE(shared_title);
    TestWindow document(100, 100, 800, 600, 0x303030,
                        Window(shared_title, "OpenOffice", self));
    TestWindow titled(0, 0, 1920, 1080, 0x404040,
                      Window("show", "OpenOffice", self));
    TestWindow untitled(0, 0, 1920, 1080, 0x505050,
                        Window("", "OpenOffice", self));
    auto handler = CreateFullScreenAppHandler(document.id());
    ASSERT_TRUE(handler);
    const int64_t expected =
        *shared_title ? static_cast<int64_t>(untitled.id()) : 0;
    EXPECT_EQ(
        handler->FindFullScreenWindow(List({&titled, &untitled, &document}), 1),
        expected);
  }
}

TEST_F(PresentationHandlerTest, FirefoxFollowsEqualTitlesAndRemembersIt) {
  const int self = getpid();
  TestWindow shared(100, 100, 800, 600, 0x303030,
                    Window("Slides - Firefox", "Firefox", self));
  TestWindow same_title(50, 50, 400, 300, 0x404040,
                        Window("Slides - Firefox", "Firefox", self));
  TestWindow other(200, 200, 400, 300, 0x505050,
                   Window("Mail - Firefox", "Firefox", self));
  auto handler = CreateFullScreenAppHandler(shared.id());
  ASSERT_TRUE(handler);
  // Empty cache: the remembered window, first the shared one.
  EXPECT_EQ(handler->FindFullScreenWindow({}, 1),
            static_cast<int64_t>(shared.id()));
  // Not full screen, but the same title.
  EXPECT_EQ(
      handler->FindFullScreenWindow(List({&other, &same_title, &shared}), 2),
      static_cast<int64_t>(same_title.id()));
  // Nothing before the remembered window qualifies: it is kept.
  EXPECT_EQ(handler->FindFullScreenWindow(List({&other, &same_title}), 3),
            static_cast<int64_t>(same_title.id()));
  // The walk ends without an answer: none, and the remembered window stays.
  EXPECT_EQ(handler->FindFullScreenWindow(List({&other}), 4), 0);
  EXPECT_EQ(handler->FindFullScreenWindow({}, 5),
            static_cast<int64_t>(same_title.id()));
}

}  // namespace
}  // namespace vexo

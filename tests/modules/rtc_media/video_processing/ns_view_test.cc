#include "modules/rtc_media/video_processing/ns_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "modules/rtc_media/video_processing/effect_gl.h"
#include "modules/rtc_media/video_processing/ns_opengl_context.h"
#include "tests/modules/rtc_media/video_processing/gl_test_support.h"

namespace vexo {
namespace {

TEST(NSViewTest, FrameBoundsAndBackingSize) {
  auto view = NSView::initWithFrame(NSMakeRect(10, 20, 64.7, 36.2));
  EXPECT_EQ(view->frame().origin.x, 10);
  EXPECT_EQ(view->bounds().origin.x, 0);
  EXPECT_EQ(view->bounds().size.width, 64.7);
  EXPECT_EQ(view->backingSize().width, 64);
  EXPECT_EQ(view->backingSize().height, 36);
  EXPECT_EQ(view->backingScaleFactor(), 1.0);
  // Negative sizes are empty.
  auto empty = NSView::initWithFrame(NSMakeRect(0, 0, -5, 3));
  EXPECT_EQ(empty->backingSize().width, 0);
  empty->setFrameSize(NSSize{4, -1});
  EXPECT_EQ(empty->frame().size.width, 4);
  EXPECT_EQ(empty->frame().size.height, 0);
}

// Sizable subviews follow their parent by the same change of size, down the
// tree; others keep their frames.
TEST(NSViewTest, AutoresizingFollowsTheParent) {
  auto root = NSView::initWithFrame(NSMakeRect(0, 0, 100, 50));
  auto both = NSView::initWithFrame(NSMakeRect(0, 0, 100, 50));
  auto width_only = NSView::initWithFrame(NSMakeRect(5, 5, 20, 10));
  auto fixed = NSView::initWithFrame(NSMakeRect(5, 5, 20, 10));
  auto grandchild = NSView::initWithFrame(NSMakeRect(0, 0, 100, 50));
  both->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
  EXPECT_EQ(both->autoresizingMask(), 18u);
  width_only->setAutoresizingMask(NSViewWidthSizable);
  grandchild->setAutoresizingMask(18);
  root->addSubview(both);
  root->addSubview(width_only);
  root->addSubview(fixed);
  both->addSubview(grandchild);

  root->setFrameSize(NSSize{160, 90});
  EXPECT_EQ(both->frame().size.width, 160);
  EXPECT_EQ(both->frame().size.height, 90);
  EXPECT_EQ(grandchild->frame().size.width, 160);
  EXPECT_EQ(grandchild->frame().size.height, 90);
  EXPECT_EQ(width_only->frame().size.width, 80);
  EXPECT_EQ(width_only->frame().size.height, 10);
  EXPECT_EQ(fixed->frame().size.width, 20);
  // A move without a size change resizes nothing.
  root->setFrame(NSMakeRect(30, 30, 160, 90));
  EXPECT_EQ(width_only->frame().size.width, 80);
}

TEST(NSViewTest, SubviewsMoveBetweenParentsAndCyclesAreRefused) {
  auto a = NSView::initWithFrame(NSMakeRect(0, 0, 10, 10));
  auto b = NSView::initWithFrame(NSMakeRect(0, 0, 10, 10));
  auto child = NSView::initWithFrame(NSMakeRect(0, 0, 5, 5));
  a->addSubview(child);
  EXPECT_EQ(child->superview(), a);
  b->addSubview(child);
  EXPECT_EQ(child->superview(), b);
  EXPECT_TRUE(a->subviews().empty());
  ASSERT_EQ(b->subviews().size(), 1u);

  child->addSubview(b);  // b is child's parent
  child->addSubview(child);
  child->addSubview(nullptr);
  EXPECT_TRUE(child->subviews().empty());
  EXPECT_EQ(b->superview(), nullptr);

  child->removeFromSuperview();
  EXPECT_EQ(child->superview(), nullptr);
  EXPECT_TRUE(b->subviews().empty());
  child->removeFromSuperview();  // again: nothing
}

TEST(NSViewTest, LayoutRunsOwnHooksThenSubviews) {
  auto root = NSView::initWithFrame(NSMakeRect(0, 0, 10, 10));
  auto child = NSView::initWithFrame(NSMakeRect(0, 0, 10, 10));
  root->addSubview(child);
  std::vector<std::string> order;
  child->addLayoutHook([&](NSView*) { order.push_back("child"); });
  root->addLayoutHook([&](NSView* view) {
    order.push_back("root1");
    // A hook may resize its view.
    view->setFrameSize(NSSize{20, 20});
  });
  root->addLayoutHook([&](NSView*) { order.push_back("root2"); });
  root->addLayoutHook(nullptr);
  root->layout();
  EXPECT_EQ(order, (std::vector<std::string>{"root1", "root2", "child"}));
  EXPECT_EQ(root->frame().size.width, 20);
}

class NSViewDrawableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::MesaShaderCacheDisabled());
    const NSOpenGLPixelFormatAttribute attributes[] = {
        NSOpenGLPFAOpenGLProfile, NSOpenGLProfileVersionLegacy, 0};
    format_ = NSOpenGLPixelFormat::initWithAttributes(attributes);
    ASSERT_NE(format_, nullptr) << testing_support::kNoEglContext;
    context_ = NSOpenGLContext::initWithFormat(format_, nullptr);
    ASSERT_NE(context_, nullptr) << testing_support::kNoEglContext;
  }
  void TearDown() override {
    context_.reset();
    NSOpenGLContext::clearCurrentContext();
  }

  // Clears the drawable to blue and its top row (GL's last) to red.
  void PaintTopRowRed(int32_t width, int32_t height) {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, height - 1, width, 1);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }

  std::shared_ptr<NSOpenGLPixelFormat> format_;
  std::shared_ptr<NSOpenGLContext> context_;
};

TEST_F(NSViewDrawableTest, FlushPresentsTheDrawableTopRowFirst) {
  auto view = NSView::initWithFrame(NSMakeRect(0, 0, 5, 3));
  context_->setView(view);  // not current yet: made at makeCurrent
  EXPECT_EQ(context_->drawableFramebuffer(), 0u);
  context_->makeCurrentContext();
  ASSERT_NE(context_->drawableFramebuffer(), 0u);
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<uint32_t>(bound), context_->drawableFramebuffer());
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
            static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

  PaintTopRowRed(5, 3);
  context_->flushBuffer();
  ASSERT_EQ(view->presentCount(), 1);
  ASSERT_EQ(view->presentedWidth(), 5);
  ASSERT_EQ(view->presentedHeight(), 3);
  const std::vector<uint8_t> image = view->presentedImage();
  ASSERT_EQ(image.size(), 5u * 3u * 4u);
  for (int32_t row = 0; row < 3; ++row) {
    for (int32_t col = 0; col < 5; ++col) {
      const uint8_t* p = &image[(row * 5 + col) * 4];
      SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
      EXPECT_EQ(p[0], row == 0 ? 255 : 0);
      EXPECT_EQ(p[2], row == 0 ? 0 : 255);
      EXPECT_EQ(p[3], 255);
    }
  }
}

TEST_F(NSViewDrawableTest, DrawableFollowsTheViewAndItsDisappearance) {
  auto view = NSView::initWithFrame(NSMakeRect(0, 0, 8, 4));
  context_->makeCurrentContext();
  context_->setView(view);  // current: made at once
  EXPECT_EQ(context_->drawableWidth(), 8);

  view->setFrameSize(NSSize{6, 2});
  EXPECT_EQ(context_->drawableWidth(), 8);  // until update
  context_->update();
  EXPECT_EQ(context_->drawableWidth(), 6);
  EXPECT_EQ(context_->drawableHeight(), 2);
  PaintTopRowRed(6, 2);
  context_->flushBuffer();
  EXPECT_EQ(view->presentedWidth(), 6);
  EXPECT_EQ(view->presentedImage().size(), 6u * 2u * 4u);

  // A 0 x 0 view has no drawable and presents nothing.
  view->setFrameSize(NSSize{0, 0});
  context_->update();
  EXPECT_EQ(context_->drawableFramebuffer(), 0u);
  context_->flushBuffer();
  EXPECT_EQ(view->presentCount(), 1);

  // A vanished view: nothing is presented, nothing breaks.
  view->setFrameSize(NSSize{4, 4});
  context_->update();
  ASSERT_NE(context_->drawableFramebuffer(), 0u);
  std::weak_ptr<NSView> weak = view;
  view.reset();
  EXPECT_EQ(weak.lock(), nullptr);
  EXPECT_EQ(context_->view(), nullptr);
  context_->flushBuffer();
  context_->update();
  EXPECT_EQ(context_->drawableFramebuffer(), 0u);
}

// Not current on this thread: flushBuffer reads nothing.
TEST_F(NSViewDrawableTest, FlushWithoutCurrentContextPresentsNothing) {
  auto view = NSView::initWithFrame(NSMakeRect(0, 0, 4, 4));
  context_->makeCurrentContext();
  context_->setView(view);
  NSOpenGLContext::clearCurrentContext();
  context_->flushBuffer();
  EXPECT_EQ(view->presentCount(), 0);
}

// A thread that ends with a context current leaves EGL: the context is no
// longer bound to the dead thread, so another thread can make it current
// (and destroying it frees it at once instead of never).
TEST_F(NSViewDrawableTest, AContextLeftCurrentByAnEndedThreadIsFree) {
  bool current_there = false;
  std::thread user([&] {
    context_->makeCurrentContext();
    current_there = NSOpenGLContext::currentContext() == context_.get();
  });
  user.join();
  ASSERT_TRUE(current_there);
  context_->makeCurrentContext();
  EXPECT_EQ(NSOpenGLContext::currentContext(), context_.get());
  NSOpenGLContext::clearCurrentContext();
}

}  // namespace
}  // namespace vexo

// XKB groups as input sources, against the session's us,ru keyboard.

// gtest before X11: Xlib's None and Bool macros break it.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <X11/XKBlib.h>

#include <atomic>
#include <thread>

#include "platform/linux/desktop/xkb_input_sources.h"
#include "tests/desktop/desktop_session.h"

namespace koravel {
namespace {

using testing::spinUntil;

TEST(LayoutLanguage, NamesAndVariantsMapToLanguages) {
    struct Case {
        const char* layout;
        std::optional<std::string> language;
    } cases[] = {
        {"us", "en"},
        {"gb", "en"},
        {"ru", "ru"},
        {"ru(phonetic)", "ru"},
        {"de(nodeadkeys)", "de"},
        {"ua", "uk"},
        {"xx", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(languageOfLayout(c.layout), c.language) << c.layout;

    EXPECT_EQ(splitLayouts("us,ru", ",phonetic"), (std::vector<std::string>{"us", "ru(phonetic)"}));
    EXPECT_EQ(splitLayouts("us,ru", ""), (std::vector<std::string>{"us", "ru"}));
    EXPECT_TRUE(splitLayouts("", "").empty());
}

class XkbInputSourcesTest : public testing::X11SessionTest {
  protected:
    void SetUp() override {
        X11SessionTest::SetUp();
        if (!connection_) return;
        sources_ = std::make_unique<XkbInputSources>(*connection_);
    }
    // Another client locks a group, as a desktop's layout switcher would.
    void lockFromOutside(unsigned group) {
        Display* other = XOpenDisplay(nullptr);
        ASSERT_TRUE(other);
        XkbLockGroup(other, XkbUseCoreKbd, group);
        XSync(other, False);
        XCloseDisplay(other);
    }
    std::string currentLanguage() {
        auto source = sources_->current();
        return source && !source->languages.empty() ? source->languages[0] : "";
    }

    std::unique_ptr<XkbInputSources> sources_;
};

TEST_F(XkbInputSourcesTest, ListsGroupsInOrderAndSelectsByLockingTheGroup) {
    auto list = sources_->list(false);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].languages, std::vector<std::string>{"en"});
    EXPECT_EQ((*list)[1].languages, std::vector<std::string>{"ru"});
    EXPECT_NE((*list)[0].id, (*list)[1].id);
    EXPECT_EQ(currentLanguage(), "en");

    ASSERT_TRUE(sources_->select((*list)[1]));
    EXPECT_EQ(currentLanguage(), "ru");
    // The server agrees, not only our cache.
    XkbStateRec state{};
    XkbGetState(connection_->display(), XkbUseCoreKbd, &state);
    EXPECT_EQ(state.locked_group, 1);

    ASSERT_TRUE(sources_->select((*list)[0]));
    EXPECT_EQ(currentLanguage(), "en");

    InputSource unknown = (*list)[1];
    unknown.id = "xkb:7:de";
    EXPECT_FALSE(sources_->select(unknown));
    EXPECT_EQ(currentLanguage(), "en");
}

TEST_F(XkbInputSourcesTest, ReportsChangesMadeByOtherClientsAndNewLayouts) {
    int changes = 0;
    auto subscription = sources_->observeChanges([&] { ++changes; });
    lockFromOutside(1);
    ASSERT_TRUE(spinUntil([&] { return changes >= 1; }, 3));
    EXPECT_EQ(currentLanguage(), "ru");

    // setxkbmap loads new names: the list follows (the locked group stays 1).
    int before = changes;
    ASSERT_EQ(session_->run({"setxkbmap", "-layout", "ru,gb"}), 0);
    ASSERT_TRUE(spinUntil([&] { return changes > before; }, 3));
    ASSERT_TRUE(spinUntil(
        [&] {
            auto list = sources_->list(false);
            return list && list->size() == 2 && (*list)[0].languages[0] == "ru";
        },
        3));
    EXPECT_EQ((*sources_->list(false))[1].languages, std::vector<std::string>{"en"});
    EXPECT_EQ(currentLanguage(), "en");
    lockFromOutside(0);
    ASSERT_TRUE(spinUntil([&] { return currentLanguage() == "ru"; }, 3));

    // After the handle is gone nothing more is reported.
    subscription.reset();
    int last = changes;
    lockFromOutside(1);
    testing::spinFor(0.3);
    EXPECT_EQ(changes, last);
}

TEST(RelockSettle, OnlyDesktopsThatKeepTheirGroupWait) {
    EXPECT_GT(relockSettleSeconds("GNOME"), 0);
    EXPECT_GT(relockSettleSeconds("ubuntu:GNOME"), 0);
    EXPECT_GT(relockSettleSeconds("X-Cinnamon"), 0);
    EXPECT_EQ(relockSettleSeconds("KDE"), 0);
    EXPECT_EQ(relockSettleSeconds("XFCE"), 0);
    EXPECT_EQ(relockSettleSeconds(""), 0);
}

// A desktop that locks its own group back whenever another client changes it,
// as GNOME's mutter does.
TEST_F(XkbInputSourcesTest, SelectionUndoneByTheDesktopAnswersFalse) {
    std::atomic<bool> stop{false};
    std::atomic<bool> watching{false};
    std::thread desktop([&] {
        Display* display = XOpenDisplay(nullptr);
        XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask,
                              XkbGroupStateMask);
        int eventBase = 0, errorBase = 0, major = XkbMajorVersion, minor = XkbMinorVersion,
            opcode = 0;
        XkbQueryExtension(display, &opcode, &eventBase, &errorBase, &major, &minor);
        XSync(display, False);
        watching = true;
        while (!stop) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                auto& xkb = reinterpret_cast<XkbEvent&>(event);
                if (event.type == eventBase && xkb.any.xkb_type == XkbStateNotify &&
                    xkb.state.locked_group != 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    XkbLockGroup(display, XkbUseCoreKbd, 0);
                    XSync(display, False);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        XCloseDisplay(display);
    });
    while (!watching)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto list = sources_->list(false);
    ASSERT_TRUE(list);

    XkbInputSources patient(*connection_, relockSettleSeconds("GNOME"));
    EXPECT_FALSE(patient.select((*list)[1]));
    EXPECT_EQ(currentLanguage(), "en");
    stop = true;
    desktop.join();
}

}  // namespace
}  // namespace koravel

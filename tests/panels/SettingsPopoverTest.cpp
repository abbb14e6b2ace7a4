/*
 * Checks the settings popover by working its pills, slider, menus and address field, then reading
 * the model, the stored settings and the texts. Both directions count: a choice is written to the
 * model, and a change made on the model shows in the controls. Which rows are shown depends on the
 * choices, so layOut() has to run before geometry is read or a newly shown control is used. Tests
 * whose outcome depends on what exists when a popover is built, such as sound outputs or MIDI out,
 * build their own.
 */
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <cmath>
#include <cstdlib>

#include "PanelTestSupport.h"
#include "model/FleetStatus.h"
#include "model/LiveMidiOut.h"
#include "music/LiveState.h"
#include "music/VisualEvent.h"
#include "ui/controls/MenuPill.h"
#include "ui/controls/PremiumSlider.h"
#include "ui/controls/SegmentedPill.h"
#include "ui/views/HeroCard.h"
#include "ui/views/SettingsPopover.h"

// libjack keeps what a failed connection allocated (its client registry) for the process's life.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjack.so\n"; }

namespace corvatune::testing {
namespace {

class SettingsPopoverTest : public PanelTest {
protected:
    SettingsPopoverTest() { layOut(); }

    // Shown offscreen, so every nested layout takes its real geometry.
    void layOut() {
        popover.show();
        // Laying out an inner widget can ask its parent to lay out again, so one pass may not
        // reach the outermost layout. adjustSize() comes last, when the size hints are up to date.
        for (int pass = 0; pass < 3; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        popover.adjustSize();
    }

    // The segment's rectangle needs a laid-out pill; the layOut() afterwards gives rows that the
    // choice has shown or hidden their place before the next click.
    void choose(SegmentedPill& pill, int index) {
        click(pill, pill.segmentRect(index).center());
        layOut();
    }

    // A step event that has come due, as the conductor would have pushed it.
    void playingAt(double bpm) {
        VisualEvent::Step step;
        step.bpm = bpm;
        model.session().live().push(VisualEvent{model.session().clock().now(), step});
    }

    SettingsPopover popover{model};
};

TEST_F(SettingsPopoverTest, AutomaticTempoShowsTheSentenceAndNoSlider) {
    EXPECT_EQ(popover.width(), SettingsPopover::kWidth);
    EXPECT_EQ(popover.tempoPill().selection(), 0);
    EXPECT_EQ(popover.tempoPill().titles(), QStringList({"Auto", "Manual"}));
    // isHidden() tells whether the widget itself is hidden, whatever its parents do, which
    // isVisible() would mix in.
    EXPECT_FALSE(popover.tempoHelp().isHidden());
    EXPECT_FALSE(popover.showsTempoSlider());
}

// Switching to manual takes the tempo being played, rounded to a whole number: 99.6 becomes 100.
TEST_F(SettingsPopoverTest, ManualTakesOverTheTempoPlayingAndAutoGivesItBack) {
    playingAt(99.6);
    choose(popover.tempoPill(), 1);
    EXPECT_FALSE(model.music().autoBPM());
    EXPECT_DOUBLE_EQ(model.music().manualBPM(), 100.0);
    EXPECT_TRUE(popover.showsTempoSlider());
    EXPECT_TRUE(popover.tempoHelp().isHidden());
    EXPECT_EQ(popover.tempoNumberText(), "100");
    EXPECT_DOUBLE_EQ(popover.tempoSlider().value(), 100.0) << "the knob at (100 - 60) / 120 of the track";
    EXPECT_EQ(stored("autoBPM"), "false");

    choose(popover.tempoPill(), 0);
    EXPECT_TRUE(model.music().autoBPM());
    EXPECT_FALSE(popover.showsTempoSlider());
    EXPECT_FALSE(popover.tempoHelp().isHidden());
}

TEST_F(SettingsPopoverTest, TheTempoSliderStoresWholeNumbersWithinItsRange) {
    model.music().assignAutoBPM(false);
    layOut();
    PremiumSlider& slider = popover.tempoSlider();
    const double width = slider.width();
    // The positions below are fractions of this width, so a slider that was not laid out would
    // make them meaningless.
    ASSERT_GT(width, 100.0);
    struct Case {
        double x;
        double stored;
    };
    // Turns a tempo from 60 to 180 into a position on the track: 120 sits at half the width.
    // Presses beyond either end are held at the ends, and 99.5 rounds up to 100 while 99.4 goes to
    // 99.
    const auto at = [width](double bpm) { return (bpm - 60.0) / 120.0 * width; };
    const std::vector<Case> cases{
        {-20.0, 60.0},
        {0.0, 60.0},
        {width + 20.0, 180.0},
        {at(99.5), 100.0},
        {at(99.4), 99.0},
        {at(120.2), 120.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        pressAndRelease(slider, QPointF(c.x, 10.0));
        EXPECT_DOUBLE_EQ(model.music().manualBPM(), c.stored);
        EXPECT_EQ(popover.tempoNumberText(), QString::number(static_cast<int>(c.stored)));
        EXPECT_EQ(stored("manualBPM").toDouble(), c.stored);
    }
}

TEST_F(SettingsPopoverTest, TheIdleFadeAndStressPillsWriteTheModel) {
    EXPECT_EQ(popover.idleFadePill().selection(), 0);
    choose(popover.idleFadePill(), 1);
    EXPECT_FALSE(model.music().idleFade());
    EXPECT_EQ(stored("idleFade"), "false");

    EXPECT_EQ(popover.stressPill().titles(), QStringList({"Off", "Half", "Max"}));
    // The first pair fixes the element type for the other two. Off comes last, so the three
    // choices include a return from max and leave the stress off.
    for (const auto& [index, level] : {std::pair{1, StressLevel::medium}, {2, StressLevel::max}, {0, StressLevel::off}}) {
        choose(popover.stressPill(), index);
        EXPECT_EQ(model.music().stress(), level);
    }
    EXPECT_TRUE(stored("stress").isEmpty()) << "the stress test is not remembered";

    model.music().setIdleFade(true);
    model.music().setStress(StressLevel::max);
    EXPECT_EQ(popover.idleFadePill().selection(), 0) << "the pills follow the model";
    EXPECT_EQ(popover.stressPill().selection(), 2);
    model.music().setStress(StressLevel::off);
}

TEST_F(SettingsPopoverTest, TheOutputPickerOffersAChoiceOnlyWhereThereIsOneAndStoresTheOutputsName) {
    EXPECT_EQ(popover.outputPill(), nullptr) << "no sound server";
    // Set before a new popover is built: the fixture's own popover was made without outputs and
    // has no picker.
    rig.outputs = SoundServerOutputs{{{"speakers", "Speakers"}}, "speakers"};
    EXPECT_EQ(SettingsPopover(model).outputPill(), nullptr) << "one output is no choice";

    rig.outputs->outputs.push_back({"usb.headset", "USB Headset"});
    SettingsPopover withChoice(model);
    MenuPill* picker = withChoice.outputPill();
    ASSERT_NE(picker, nullptr);
    QStringList labels;
    for (const QAction* action : picker->makeMenu()->actions()) labels << action->text();
    EXPECT_EQ(labels, QStringList({"System default", "Speakers", "USB Headset"}));
    EXPECT_EQ(picker->selection(), 0);

    // Entry 0 is the system default, so the server's outputs start at 1 and the headset is at 2.
    // What is stored is its name, not the label in the menu.
    picker->makeMenu()->actions().at(2)->trigger();
    EXPECT_EQ(model.connections().output(), "usb.headset");
    EXPECT_EQ(stored("output"), "usb.headset");
    picker->makeMenu()->actions().at(0)->trigger();
    EXPECT_EQ(model.connections().output(), "");
    EXPECT_EQ(stored("output"), "");

    // A stored output the server does not have now plays on the default, and shows as it.
    model.connections().setOutput("unplugged.dac");
    EXPECT_EQ(picker->selection(), 0);
    EXPECT_EQ(stored("output"), "unplugged.dac");
}

TEST_F(SettingsPopoverTest, ListenToOffersThisComputerOrAPrometheusServerAndStoresOnlyAnAddressItTakes) {
    MenuPill& pill = popover.listenToPill();
    QStringList labels;
    for (const QAction* action : pill.makeMenu()->actions()) labels << action->text();
    EXPECT_EQ(labels, QStringList({"This computer", "Prometheus"}));
    EXPECT_EQ(pill.selection(), 0);
    EXPECT_TRUE(popover.addressField().isHidden());
    const int heightWithoutField = popover.height();

    // Prometheus asks for the address and changes nothing until there is one.
    pill.makeMenu()->actions().at(1)->trigger();
    layOut();
    EXPECT_FALSE(popover.addressField().isHidden());
    EXPECT_GT(popover.height(), heightWithoutField);
    EXPECT_EQ(model.connections().listenTo(), "");
    EXPECT_EQ(model.connections().fleet(), nullptr);

    // The rows run in order and build on each other: a refused address leaves the last accepted
    // one in place, so the third and fourth rows still expect the second's. Spaces around the
    // address are dropped, a slash at its end is kept, and a scheme with no host is refused.
    const struct {
        const char* typed;
        const char* listenTo;
        const char* said;
    } cases[] = {
        {"localhost:9090", "", "Not an address Corvatune can use: it starts with http:// or https://"},
        {"http://127.0.0.1:9", "http://127.0.0.1:9", "The address of a Prometheus server"},
        {"ftp://127.0.0.1:9", "http://127.0.0.1:9", "Not an address Corvatune can use"},
        {"https://", "http://127.0.0.1:9", "Not an address Corvatune can use"},
        {"  https://127.0.0.1:7/  ", "https://127.0.0.1:7/", "The address of a Prometheus server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit& field = popover.addressField();
        field.setFocus();
        // The field still holds the previous text; typing replaces it only because all of it is
        // selected.
        field.selectAll();
        QTest::keyClicks(&field, c.typed);
        QTest::keyClick(&field, Qt::Key_Return);
        EXPECT_EQ(model.connections().listenTo(), c.listenTo);
        EXPECT_EQ(stored("listenTo"), c.listenTo);
        EXPECT_TRUE(popover.addressText().startsWith(c.said)) << popover.addressText().toStdString();
        // Even a refused address leaves the pill on Prometheus, where the field to correct it is.
        EXPECT_EQ(pill.selection(), 1);
    }
    ASSERT_NE(model.connections().fleet(), nullptr);
    EXPECT_EQ(model.connections().fleet()->server(), "https://127.0.0.1:7/");

    pill.makeMenu()->actions().at(0)->trigger();
    EXPECT_EQ(model.connections().listenTo(), "");
    EXPECT_EQ(stored("listenTo"), "");
    EXPECT_EQ(model.connections().fleet(), nullptr);
    EXPECT_TRUE(popover.addressField().isHidden());

    // Back to Prometheus: the address in the field is listened to again at once.
    pill.makeMenu()->actions().at(1)->trigger();
    EXPECT_EQ(model.connections().listenTo(), "https://127.0.0.1:7/");

    // A popover opened later shows the stored choice.
    SettingsPopover reopened(model);
    EXPECT_EQ(reopened.listenToPill().selection(), 1);
    EXPECT_EQ(reopened.addressField().text(), "https://127.0.0.1:7/");
}

// The views follow the choice without a restart: the hero's subtitle names where the music comes from.
TEST_F(SettingsPopoverTest, AServerChosenHereRenamesTheMusicsSourceAtOnce) {
    HeroCard hero(model);
    // Asks the hero anew on each call, so a change in the model shows without any step in between.
    const auto subtitle = [&hero] { return hero.inputsAt(0).subtitle.toStdString(); };
    EXPECT_NE(subtitle().find("generated from your computer"), std::string::npos) << subtitle();
    popover.listenToPill().makeMenu()->actions().at(1)->trigger();
    QTest::keyClicks(&popover.addressField(), "http://127.0.0.1:9");
    QTest::keyClick(&popover.addressField(), Qt::Key_Return);
    EXPECT_EQ(subtitle().find("your computer"), std::string::npos) << subtitle();
    popover.listenToPill().makeMenu()->actions().at(0)->trigger();
    EXPECT_NE(subtitle().find("generated from your computer"), std::string::npos) << subtitle();
}

TEST_F(SettingsPopoverTest, TheMidiOutSwitchIsOffAtFirstAndRemembered) {
    // On comes first, so index 0 means true and the initial off is index 1.
    EXPECT_EQ(popover.midiOutPill().titles(), QStringList({"On", "Off"}));
    EXPECT_EQ(popover.midiOutPill().selection(), 1);
    EXPECT_TRUE(popover.midiOutText().startsWith("Plays every note live on the JACK MIDI port corvatune:out"));
    choose(popover.midiOutPill(), 0);
    EXPECT_TRUE(model.connections().midiOut()) << "a model without MIDI out only remembers the choice";
    EXPECT_EQ(stored("midiOut"), "true");
    choose(popover.midiOutPill(), 1);
    EXPECT_FALSE(model.connections().midiOut());
    EXPECT_EQ(stored("midiOut"), "false");
}

TEST_F(SettingsPopoverTest, WithoutAJackServerTheMidiOutSwitchSpringsBackAndSaysWhy) {
    // The process id makes a server name that nothing on the machine is likely to use, so the
    // connection fails even where JACK is running. It must be set before MIDI out is switched on.
    setenv("JACK_DEFAULT_SERVER", ("corvatune-no-server-" + std::to_string(getpid())).c_str(), 1);
    ModelRig otherRig;
    // Declared before the model that gets its address, so it is destroyed after it.
    LiveMidiOut midiOut;
    AppModel::Options options;
    options.settingsPath = otherRig.settingsPath();
    options.midiOut = &midiOut;
    AppModel other(otherRig.factory(), std::move(options));
    SettingsPopover otherPopover(other);
    otherPopover.show();
    // Not choose(): that would lay out the fixture's popover instead of this one.
    click(otherPopover.midiOutPill(), otherPopover.midiOutPill().segmentRect(0).center());
    EXPECT_FALSE(other.connections().midiOut());
    EXPECT_FALSE(midiOut.isOn());
    EXPECT_EQ(otherPopover.midiOutPill().selection(), 1);
    EXPECT_EQ(otherPopover.midiOutText(), "No JACK server is running: start one and switch MIDI out on again.");
    EXPECT_EQ(QSettings(otherRig.settingsPath(), QSettings::IniFormat).value("midiOut").toString(), "true")
        << "the wish is kept for the next start";
    // The variable belongs to the whole process, so later tests would see it too.
    unsetenv("JACK_DEFAULT_SERVER");
}

TEST_F(SettingsPopoverTest, TheHelpSentencesWrapWithinThePopoverAndAreNeverCut) {
    for (const bool automatic : {true, false}) {
        model.music().assignAutoBPM(automatic);
        model.connections().setListenTo(automatic ? "" : "http://127.0.0.1:9");  // the address's sentence shows with it
        layOut();
        const QList<QLabel*> sentences = popover.findChildren<QLabel*>();
        // Counts hidden sentences as well, so a label added to the popover changes this number.
        ASSERT_EQ(sentences.size(), 5);
        for (const QLabel* sentence : sentences) {
            // A hidden label takes no part in the layout, so its geometry proves nothing.
            if (sentence->isHidden()) continue;
            SCOPED_TRACE(sentence->text().toStdString());
            EXPECT_TRUE(sentence->wordWrap());
            const QRect inPopover(sentence->mapTo(&popover, QPoint(0, 0)), sentence->size());
            EXPECT_EQ(inPopover.left(), SettingsPopover::kPadding);
            // QRect's right() is the last pixel inside, one less than the edge.
            EXPECT_EQ(inPopover.right() + 1, SettingsPopover::kWidth - SettingsPopover::kPadding);
            EXPECT_GE(sentence->height(), sentence->heightForWidth(sentence->width())) << "tall enough for every line";
            EXPECT_GE(sentence->height(), 2 * sentence->fontMetrics().height()) << "wraps";
        }
    }
}

}  // namespace
}  // namespace corvatune::testing

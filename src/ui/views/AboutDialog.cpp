/*
 * Builds a fixed-width dialog of three centred labels above a Close button. The constructor fills
 * the labels from the static text functions, and the accessors read them back, except for the
 * credits, which come from their source. Child widgets belong to the dialog through Qt's parent
 * ownership.
 */
#include "ui/views/AboutDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/theme/DarkChrome.h"
#include "ui/theme/Theme.h"
#include "ui/theme/Typography.h"

namespace corvatune {
namespace {

constexpr int kWidth = 320;
constexpr int kMargin = 24;
constexpr double kCreditLineSpacing = 2;

QLabel* centredLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    // Starts from the label's own palette so that only the text colour changes.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Corvatune"));
    setFixedWidth(kWidth);
    setPalette(dialogPalette());
    setAutoFillBackground(true);

    name_ = centredLabel(QStringLiteral("Corvatune"), systemFont(16, QFont::Bold), Theme::text, this);
    version_ = centredLabel(versionLine(), systemFont(11), Theme::text2, this);
    // Rich text only to space the two credit lines; the words are plain.
    credits_ = centredLabel(QString(), systemFont(11), Theme::text2, this);
    // The label starts empty because the line height below is measured from its font: the font's
    // height plus 2 pixels.
    credits_->setTextFormat(Qt::RichText);
    credits_->setText(QStringLiteral("<div style=\"line-height: %1px\">%2</div>")
                          .arg(QFontMetrics(credits_->font()).height() + kCreditLineSpacing)
                          .arg(credits().toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so pressing it arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin / 2);
    layout->setSpacing(8);
    layout->addWidget(name_);
    layout->addWidget(version_);
    layout->addSpacing(6);
    layout->addWidget(credits_);
    layout->addSpacing(6);
    layout->addWidget(buttons);
}

QString AboutDialog::versionLine() {
    return QStringLiteral("Version %1 (%2)").arg(QLatin1String(kVersion), QLatin1String(kBuild));
}

QString AboutDialog::credits() {
    return QStringLiteral(
        "Your computer's heartbeat, remixed.\nA generative beat engine driven live by your CPU and memory.");
}

QString AboutDialog::nameText() const { return name_->text(); }
QString AboutDialog::versionText() const { return version_->text(); }
// Not the label's text, which holds HTML markup.
QString AboutDialog::creditsText() const { return credits(); }

}  // namespace corvatune

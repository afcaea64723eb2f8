/*
 * Shows an announcement in a modal dialog. showModal first calls FormShow, which opens the data
 * module's GETadv query, takes the background colour and the RTF body from it and closes it again;
 * only then does the dialog run. A body longer than the limit is cut and ends with a notice.
 */
#include "app/UnitAnnPrewiew.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "data/ADataEM.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"
#include "richtext/RtfReader.h"

const QString kShortenedNotice = QStringLiteral(
    "Объявление сокращено: показаны первые %1 знаков. Полный текст можно узнать у администратора.");

// Red is the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255. Bits above the lowest 24
// are ignored.
QColor colorFromCanvas(qint64 value) {
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

TFormAnnPrewiew::TFormAnnPrewiew(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormAnnPrewiew"));
    setWindowTitle(QStringLiteral("Объявлениe в АИС"));
    makeFixedDialog(this);
    setFixedSize(695, 422);

    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    RichEdit1->document()->setDefaultFont(font);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    setHint(BitBtn1, QStringLiteral("Закрыть объявление"));
    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 8, 0);
    panelLayout->addStretch();
    panelLayout->addWidget(BitBtn1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(RichEdit1);
    layout->addWidget(Panel1);

    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

int TFormAnnPrewiew::showModal() {
    // Called before the dialog runs, so an exception from the query leaves without a window having
    // appeared.
    FormShow();
    return Dialogs::exec(*this);
}

void TFormAnnPrewiew::FormShow() {
    Query& adv = *dataModule().GETadv;
    // Set up before open(), so the query is closed on every way out, an exception included.
    const auto closeAdv = qScopeGuard([&] { adv.close(); });
    adv.open();
    QPalette palette = RichEdit1->palette();
    // Base is the palette role that a text edit uses for its background.
    palette.setColor(QPalette::Base,
                     colorFromCanvas(adv.fieldByName(QStringLiteral("ColorCanvas")).asInteger()));
    RichEdit1->setPalette(palette);
    // The body is read as RTF; characters typed into it directly are kept as they are. The
    // toolkit lays a long text out for seconds or minutes while sign-in waits: only the start is
    // shown, and the last line says so.
    QTextDocument& document = *RichEdit1->document();
    if (!RtfReader::load(adv.fieldByName(QStringLiteral("BodyAdv")).asString(), document,
                         kShownCharacters)) {
        QTextCursor end(&document);
        end.movePosition(QTextCursor::End);
        // The fresh formats keep the notice from inheriting the alignment, indents or font of the
        // paragraph where the text was cut.
        end.insertBlock(QTextBlockFormat(), QTextCharFormat());
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        end.insertText(kShortenedNotice.arg(QLocale(QLocale::Russian).toString(kShownCharacters)),
                       bold);
    }
}

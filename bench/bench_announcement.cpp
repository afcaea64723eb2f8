// The announcement as sign-in shows it: the stored text read into the window's document at the
// window's limit, then laid out at the window's width. Target: well under a second, whatever the
// size of the stored text.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextDocument>
#include <cstdio>

#include "BenchSupport.h"
#include "app/UnitAnnPrewiew.h"
#include "richtext/RtfReader.h"

namespace {

QString plainText(qsizetype size) {
    const QString words = QStringLiteral("Проверка работ до пятницы. ");
    QString text;
    while (text.size() < size) text += words;
    return text;
}

QString rtfText(qsizetype size) {
    QString text = QStringLiteral(
        "{\\rtf1\\ansi\\ansicpg1251{\\b\\'c2\\'ed\\'e8\\'ec\\'e0\\'ed\\'e8\\'e5}\\par ");
    while (text.size() < size)
        text += QStringLiteral("\\'cf\\'f0\\'ee\\'e2\\'e5\\'f0\\'ea\\'e0 {\\i works} \\par ");
    return text + QLatin1Char('}');
}

void show(benchmark::State& state, const QString& text) {
    for (auto _ : state) {
        QTextDocument document;
        RtfReader::load(text, document, TFormAnnPrewiew::kShownCharacters);
        document.setTextWidth(680);  // the window's text area
        benchmark::DoNotOptimize(document.documentLayout()->documentSize());
    }
}

void Plain(benchmark::State& state) { show(state, plainText(state.range(0))); }
void Rtf(benchmark::State& state) { show(state, rtfText(state.range(0))); }

// 400 KB took 9 s and 5 MB over two minutes before the text was cut.
BENCHMARK(Plain)->Arg(400'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(Rtf)->Arg(400'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MedianReporter reporter(true);
    return runInterleaved(argc, argv, reporter) ? 0 : 1;
}

// One cost-10 bcrypt check, the work of every sign-in, with TBCrypt and with Debian's libxcrypt
// (crypt_rn) on the same password and stored string, side by side. At the end it prints the two
// median CPU times and their ratio; TBCrypt should take at most 1.1 times libxcrypt's time.
#include <benchmark/benchmark.h>
#include <crypt.h>

#include <QString>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "hashing/Bcrypt.h"

namespace {

const QString password = QStringLiteral("Пароль эксперта 2024");
const char* const setting = "$2a$10$k87L/MF28Q673VKh8/cPi.";  // cost 10 and a salt

crypt_data scratch;  // ~32 KiB, libxcrypt's working area

QByteArray libxcrypt(const QByteArray& phrase, const QByteArray& settingOrHash) {
    const char* hash =
        crypt_rn(phrase.constData(), settingOrHash.constData(), &scratch, sizeof scratch);
    return hash ? QByteArray(hash) : QByteArray();
}

const QByteArray stored = libxcrypt(password.toUtf8(), setting);

void TBCryptCheck(benchmark::State& state) {
    for (auto _ : state) {
        const bool matches = TBCrypt::CheckPassword(password, stored);
        benchmark::DoNotOptimize(matches);
        if (!matches) state.SkipWithError("TBCrypt does not accept libxcrypt's hash");
    }
}

void LibxcryptCheck(benchmark::State& state) {
    const QByteArray phrase = password.toUtf8();
    for (auto _ : state) {
        const char* hash =
            crypt_rn(phrase.constData(), stored.constData(), &scratch, sizeof scratch);
        benchmark::DoNotOptimize(hash);
        if (!hash || stored != hash) state.SkipWithError("crypt_rn failed");
    }
}

BENCHMARK(TBCryptCheck)
    ->Name("bcrypt_cost10/TBCrypt")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(LibxcryptCheck)
    ->Name("bcrypt_cost10/libxcrypt")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    MedianReporter reporter;
    if (!runInterleaved(argc, argv, reporter)) return 1;

    const auto ours = reporter.medians.find("bcrypt_cost10/TBCrypt");
    const auto theirs = reporter.medians.find("bcrypt_cost10/libxcrypt");
    if (ours != reporter.medians.end() && theirs != reporter.medians.end()) {
        std::printf(
            "bcrypt cost 10, median CPU time: TBCrypt %.2f ms, libxcrypt %.2f ms, "
            "ratio %.3f (target at most 1.10)\n",
            ours->second, theirs->second, ours->second / theirs->second);
    }
    return 0;
}

/*
 * Downloads an installer and keeps it on disk only when its SHA-256 equals the published one.
 * releaseAt derives both addresses from the server's; fetch then gets the checksum first and the
 * installer second, both through await, which makes a blocking call of an asynchronous reply by
 * running a local event loop. Failures leave as exceptions, and until the last check has passed
 * the temporary file still deletes itself.
 */
#include "app/InstallerDownload.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <algorithm>
#include <memory>

#include "error/Error.h"

namespace InstallerDownload {
namespace {

const QString kInstallerName = QStringLiteral("morvane-setup.exe");

// The request for `url`: the verified link, the extra root beside the system's, a time-out for a
// server that stops answering.
QNetworkRequest requestFor(const QUrl& url, const QList<QSslCertificate>& extraRoots) {
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraRoots.isEmpty()) tls.addCaCertificates(extraRoots);
    request.setSslConfiguration(tls);
    // In milliseconds, and counted only while no data moves: a slow download that keeps arriving
    // is not cut off.
    request.setTransferTimeout(30000);
    return request;
}

QList<QSslCertificate> extraRootsFrom(const QString& caFile) {
    if (caFile.isEmpty()) return {};
    const QList<QSslCertificate> roots = QSslCertificate::fromPath(caFile, QSsl::Pem);
    // A file that cannot be read and one that holds no certificate look the same here: both give
    // an empty list.
    if (roots.isEmpty())
        throw Error(QStringLiteral("Файл корневого сертификата %1 (настройка WebCaFile) не "
                                   "читается.")
                        .arg(QDir::toNativeSeparators(caFile)));
    return roots;
}

QString failureOf(const QNetworkReply& reply) {
    if (reply.error() == QNetworkReply::SslHandshakeFailedError)
        return QStringLiteral("сертификат сервера не подтверждён (%1)").arg(reply.errorString());
    return reply.errorString();
}

Error downloadFailed(const QUrl& url, const QString& why) {
    return Error(QStringLiteral("Не удалось загрузить %1: %2.").arg(url.toDisplayString(), why));
}

// Waits for `reply`, handing each piece that arrives to `take`; false from `take` aborts.
void await(QNetworkReply& reply, const std::function<bool(const QByteArray&)>& take,
           const Progress& progress) {
    QEventLoop loop;
    bool stopped = false;
    QString stopReason;
    QObject::connect(&reply, &QNetworkReply::readyRead, &loop, [&] {
        if (stopped) return;
        if (!take(reply.readAll())) {
            // Set before abort(), which can emit further signals of the reply while this handler
            // still runs; the flag keeps them from reaching `take` or `progress` again.
            stopped = true;
            reply.abort();
        }
    });
    QObject::connect(&reply, &QNetworkReply::downloadProgress, &loop,
                     [&](qint64 received, qint64 total) {
                         if (stopped || !progress) return;
                         if (!progress(received, total)) {
                             stopped = true;
                             stopReason = QStringLiteral("загрузка отменена");
                             reply.abort();
                         }
                     });
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit the signal again, and the loop would never
    // end.
    if (!reply.isFinished()) loop.exec();
    // Bytes still buffered at the end go through `take` as well, so the last piece is neither lost
    // nor exempt from the caller's limits.
    if (!stopped && reply.bytesAvailable() > 0 && !take(reply.readAll())) stopped = true;
    // Only a cancel sets a reason and is thrown from here. When `take` refuses a piece, await
    // returns quietly, and the caller has to find out from its own variables what went wrong.
    if (!stopReason.isEmpty()) throw downloadFailed(reply.url(), stopReason);
    if (stopped) return;
    if (reply.error() != QNetworkReply::NoError)
        throw downloadFailed(reply.url(), failureOf(reply));
}

// The SHA-256 that sha256sum writes: 64 hexadecimal digits first on the line.
QByteArray publishedSum(QNetworkAccessManager& network, const Release& release,
                        const QList<QSslCertificate>& roots) {
    std::unique_ptr<QNetworkReply> reply(network.get(requestFor(release.checksum, roots)));
    QByteArray text;
    await(*reply,
          [&text](const QByteArray& piece) {
              // A checksum line is short, so the transfer is stopped once more than 4096 bytes
              // have come.
              text += piece;
              return text.size() <= 4096;
          },
          {});
    // Keeps what stands before the first space or tab, dropping the file name. An empty reply
    // gives an empty sum, which fails the length test below.
    const QByteArray sum = text.trimmed().split(' ').value(0).split('\t').value(0).toLower();
    static const QByteArray hex = "0123456789abcdef";
    // Checked digit by digit because fromHex skips characters that are not hexadecimal instead of
    // reporting them.
    const bool readable = sum.size() == 64 && std::all_of(sum.begin(), sum.end(),
                                                          [](char c) { return hex.contains(c); });
    if (!readable)
        throw Error(QStringLiteral("Опубликованная контрольная сумма %1 не читается: установка "
                                   "не запущена.")
                        .arg(release.checksum.toDisplayString()));
    return QByteArray::fromHex(sum);
}

}  // namespace

Release releaseAt(const QString& server) {
    const QString base = server.trimmed();
    if (base.isEmpty())
        throw Error(QStringLiteral("Не задан адрес файлового сервера (WebFileServer)."));
    // The closing slash makes the last part of the path a folder: /files/ resolves to
    // /files/releases/, whereas /files would be replaced and give /releases/.
    const QUrl url = QUrl(base.endsWith(u'/') ? base : base + u'/');
    if (!url.isValid() || url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty())
        throw Error(QStringLiteral("Обновление загружается только по защищённому соединению: "
                                   "адрес файлового сервера %1 (WebFileServer) должен начинаться "
                                   "с https://.")
                        .arg(base));
    const QUrl installer = url.resolved(QUrl(QStringLiteral("releases/") + kInstallerName));
    return Release{installer, QUrl(installer.toString() + QStringLiteral(".sha256"))};
}

QString fetch(const Release& release, const QString& caFile, const QString& folder,
              const Progress& progress) {
    const QList<QSslCertificate> roots = extraRootsFrom(caFile);
    QNetworkAccessManager network;
    // Read before the temporary file is made, so an unusable checksum costs no installer download.
    const QByteArray expected = publishedSum(network, release, roots);

    QTemporaryFile file(QDir(folder).filePath(QStringLiteral("morvane-setup-XXXXXX.exe")));
    if (!file.open())
        throw Error(QStringLiteral("Не удалось сохранить установщик в папку %1: %2.")
                        .arg(QDir::toNativeSeparators(folder), file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 size = 0;
    bool written = true;
    std::unique_ptr<QNetworkReply> reply(network.get(requestFor(release.installer, roots)));
    await(
        *reply,
        [&](const QByteArray& piece) {
            // Counted before hashing and writing, so a piece that passes the limit never reaches
            // the disk. The size then stays above the limit, which is how the code after await
            // recognises this case.
            size += piece.size();
            if (size > kMaxInstallerSize) return false;
            hash.addData(piece);
            written = written && file.write(piece) == piece.size();
            return written;
        },
        progress);
    if (size > kMaxInstallerSize)
        throw downloadFailed(release.installer,
                             QStringLiteral("файл больше %1 МБ").arg(kMaxInstallerSize >> 20));
    // The flush brings out write errors, such as a full disk, that buffering has hidden so far.
    if (!written || !file.flush())
        throw Error(QStringLiteral("Не удалось сохранить установщик в папку %1: %2.")
                        .arg(QDir::toNativeSeparators(folder), file.errorString()));
    if (hash.result() != expected)
        throw Error(QStringLiteral("Контрольная сумма загруженного установщика не совпадает с "
                                   "опубликованной (%1): файл удалён, установка не запущена.")
                        .arg(release.checksum.toDisplayString()));
    // From here the file belongs to the caller. Every throw above happens with automatic removal
    // still on, so the destructor deletes the file.
    file.setAutoRemove(false);
    return QDir::fromNativeSeparators(file.fileName());
}

}  // namespace InstallerDownload

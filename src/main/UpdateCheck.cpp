/*
 * Checks the product web site for a newer release and opens the home page. FetchLatestVersion
 * sends a GET to the site's "/version" path and waits in a local event loop that a finished reply,
 * a timer or an oversized download ends. Failures are thrown as EUpdateCheckError. A 200 body is
 * trimmed and compared by CheckUpdateExecute with the program's own version. CheckUpdateCommand
 * catches those errors and shows them in an error box.
 */
#include "main/UpdateCheck.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <memory>

#include "main/ProductInfo.h"

namespace brivell {

namespace {

constexpr const char* kNewVersionText = "A new version is available,\nvisit web site ?";
constexpr const char* kLatestVersionText =
    "Thank you for using Brivell.\nYou are currently running the latest version.";
constexpr const char* kTimeoutText = "Connection timed out";
constexpr const char* kTooLargeText = "The answer of the web site is too large";

}  // namespace

std::string TrimVersion(std::string_view Text) {
  // Bytes are compared as unsigned, so UTF-8 bytes of 128 and above are never blank. The text "
  // 1.2\r\n" becomes "1.2".
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!Text.empty() && blank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && blank(Text.back())) Text.remove_suffix(1);
  return std::string(Text);
}

TUpdateCheck::TUpdateCheck(QWidget* Parent, TTranslate Translate, std::string WebSite)
    : FParent(Parent), FTranslate(std::move(Translate)), FWebSite(std::move(WebSite)) {}

std::string TUpdateCheck::Tr(const std::string& Text) const {
  return FTranslate ? FTranslate(Text) : Text;
}

QString TUpdateCheck::VersionUrl() const {
  // An absolute path resolves against the host, so any path in the home page's URL is replaced by
  // "/version".
  return QUrl(QString::fromStdString(FWebSite))
      .resolved(QUrl(QStringLiteral("/version")))
      .toString();
}

std::string TUpdateCheck::FetchLatestVersion() {
  QNetworkAccessManager manager;
  QNetworkRequest request{QUrl(VersionUrl())};
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  // The reply is declared after the manager, so it is destroyed first.
  std::unique_ptr<QNetworkReply> reply(manager.get(request));

  // The wait runs a local event loop so the window keeps painting; user input stays queued
  // until the answer is in, so no command can start in the middle of this one.
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  const char* failure = nullptr;
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QObject::connect(&timer, &QTimer::timeout, &loop, [&]() {
    failure = kTimeoutText;
    loop.quit();
  });
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop,
                   [&](qint64 Received, qint64) {
                     // The download is stopped as soon as it grows past the limit, without waiting
                     // for the rest.
                     if (Received <= kMaxAnswerSize) return;
                     failure = kTooLargeText;
                     loop.quit();
                   });
  timer.start(FTimeout);
  // A reply that has already finished would never emit finished again, and the loop would never
  // quit.
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  timer.stop();

  if (!failure && !reply->isFinished()) failure = "Operation canceled";  // the application quit
  if (failure) {
    // The reply is disconnected before the abort, so the signals the abort emits reach none of the
    // handlers above.
    reply->disconnect();
    reply->abort();
    throw EUpdateCheckError(failure);
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // No HTTP status means the request never got an answer; the network error text is shown to the
  // user.
  if (!status.isValid()) throw EUpdateCheckError(reply->errorString().toStdString());
  if (status.toInt() != 200) return {};
  // One byte past the limit is read, so a body over the limit can be told from one exactly at it.
  const QByteArray body = reply->read(kMaxAnswerSize + 1);
  if (body.size() > kMaxAnswerSize) throw EUpdateCheckError(kTooLargeText);
  return TrimVersion(std::string_view(body.constData(), size_t(body.size())));
}

void TUpdateCheck::CheckUpdateExecute() {
  const std::string latest = FetchLatestVersion();
  // Any trimmed string that differs from the program's version counts as new. An empty answer,
  // such as a non-200 status, leads to the latest-version message.
  if (!latest.empty() && latest != kProgramVersion) {
    const auto answer = QMessageBox::question(FParent, QStringLiteral("Brivell"),
                                              QString::fromStdString(Tr(kNewVersionText)),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes) return;
    if (OnVisitWebSite)
      OnVisitWebSite();
    else
      WebSiteExecute();
    return;
  }
  QMessageBox::information(FParent, QStringLiteral("Brivell"),
                           QString::fromStdString(Tr(kLatestVersionText)));
}

void TUpdateCheck::CheckUpdateCommand() {
  try {
    CheckUpdateExecute();
  } catch (const EUpdateCheckError& e) {
    // Only EUpdateCheckError is caught here; any other exception leaves this method.
    QMessageBox::critical(FParent, QStringLiteral("Brivell"), QString::fromUtf8(e.what()));
  }
}

void TUpdateCheck::WebSiteExecute() {
  QDesktopServices::openUrl(QUrl(QString::fromStdString(FWebSite)));
}

}  // namespace brivell

#pragma once
// TUpdateCheck: the Help menu's web-site commands. acCheckUpdate asks the product web site
// for the number of the latest release ("/version") and compares it with the program's own;
// acWebSite opens the home page in the desktop's browser. User-interface thread only.

#include <QPointer>
#include <QString>
#include <functional>
#include <stdexcept>
#include <string>

#include "main/ReaderCore.h"

class QWidget;

namespace brivell {

// A request that got no HTTP answer: no network, unknown host, refused connection, timeout,
// an answer too large to be a version. what() is the request's own error text.
class EUpdateCheckError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TUpdateCheck {
 public:
  // Longest wait for the server, in milliseconds.
  static constexpr int kDefaultTimeout = 10000;
  // Largest "/version" body read; a version number is a few bytes.
  static constexpr qint64 kMaxAnswerSize = 64 * 1024;

  // Parent (may be null, not owned) parents the message boxes; Translate may be empty.
  // WebSite is the home page, "http://" or "https://".
  TUpdateCheck(QWidget* Parent, TTranslate Translate, std::string WebSite);

  const std::string& WebSite() const { return FWebSite; }
  void SetWebSite(std::string Url) { FWebSite = std::move(Url); }
  int Timeout() const { return FTimeout; }
  void SetTimeout(int Milliseconds) { FTimeout = Milliseconds; }

  // The "/version" URL of the web site's host.
  QString VersionUrl() const;

  // GET "/version": the body trimmed of leading and trailing characters with code <= 32 when
  // the server answers 200, the empty string for any other status. Waits at most Timeout()
  // while the window keeps painting and its timers run (input is held back until it
  // returns). Throws EUpdateCheckError when no answer comes.
  std::string FetchLatestVersion();

  // acCheckUpdate: the new-version question when the server names another version (Yes runs
  // OnVisitWebSite), else the latest-version message. Errors of the request propagate.
  void CheckUpdateExecute();

  // acCheckUpdate as the window runs it: a failed request ends the command with an error box
  // holding the request's error text, the box the program's top-level handler shows for any
  // error, raised here so that the error does not unwind through Qt's event delivery.
  void CheckUpdateCommand();

  // acWebSite: opens the home page with the desktop's default handler.
  void WebSiteExecute();

  // What Yes to the new-version question does; by default WebSiteExecute. The window runs
  // its acWebSite command here.
  std::function<void()> OnVisitWebSite;

 private:
  std::string Tr(const std::string& Text) const;

  QPointer<QWidget> FParent;
  TTranslate FTranslate;
  std::string FWebSite;
  int FTimeout = kDefaultTimeout;
};

// Trims leading and trailing characters with code <= 32.
std::string TrimVersion(std::string_view Text);

}  // namespace brivell

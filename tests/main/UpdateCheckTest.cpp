// The Help menu's commands against a real HTTP server on 127.0.0.1: the update check's
// messages, Yes and No to the new-version question, failed requests and a server that never
// answers; the web site command; the About box.

#include <QAbstractButton>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

#include "WindowFixture.h"
#include "main/AboutDlg.h"
#include "main/ProductInfo.h"
#include "main/UpdateCheck.h"

namespace brivell::test {

// Collects the URLs the desktop was asked to open, instead of starting a browser or a mail
// program.
class TUrlCatcher : public QObject {
  Q_OBJECT
 public:
  QStringList Urls;
 public slots:
  void Open(const QUrl& Url) { Urls << Url.toString(); }
};

namespace {

// A tiny HTTP/1.1 server on 127.0.0.1 that answers every request with one status and body,
// or (Silent) reads the request and never answers. It runs on the test's thread: the update
// check's wait serves it.
// A certificate for 127.0.0.1 (self-signed, valid until 2126) and its key, for the https
// server below; made for these tests only.
const char kTestCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBkTCCATagAwIBAgIUQUIw8SytpCu2jM7ruwN+1vQa13owCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxMzA0NDI1OFoYDzIxMjYxMTE5
MDQ0MjU4WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAASr62/Wk5nwVy/mF1mw8Zh6Xy266zAhvyuWmMdLr3T3r92GJwq6r4Tj
c5kDdiSe/0/ptmlTo9CU7lx3cxe4NMfJo2QwYjAdBgNVHQ4EFgQUxVbRw+ixCjND
WI8xKYuwPMyJOWYwHwYDVR0jBBgwFoAUxVbRw+ixCjNDWI8xKYuwPMyJOWYwDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0kAMEYC
IQD2GAQ4/5oH0FL/JkvbmHwP3uUQFUmwz8yftcf7hm+4BQIhAISADotacd+AyPT4
OkrO/qslLcBw8kbWi3+naPxcGBOI
-----END CERTIFICATE-----
)";
const char kTestKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgklFBOSWqNw0gd59B
jwJl5JtfauVAMz1JJUuLQIIs+NChRANCAASr62/Wk5nwVy/mF1mw8Zh6Xy266zAh
vyuWmMdLr3T3r92GJwq6r4Tjc5kDdiSe/0/ptmlTo9CU7lx3cxe4NMfJ
-----END PRIVATE KEY-----
)";

// A tiny HTTP/1.1 server on 127.0.0.1 that answers every request with one status and body,
// or (Silent) reads the request and never answers; with Tls it speaks https with the test
// certificate. It runs on the test's thread: the update check's wait serves it.
class THttpServer {
 public:
  THttpServer(int Status, QByteArray Body, bool Silent = false, bool Tls = false)
      : FStatus(Status), FBody(std::move(Body)), FSilent(Silent), FTls(Tls) {
    if (Tls) {
      auto ssl = std::make_unique<QSslServer>();
      QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
      conf.setLocalCertificate(QSslCertificate(QByteArray(kTestCertificate)));
      conf.setPrivateKey(QSslKey(QByteArray(kTestKey), QSsl::Ec));
      ssl->setSslConfiguration(conf);
      FServer = std::move(ssl);
    } else {
      FServer = std::make_unique<QTcpServer>();
    }
    EXPECT_TRUE(FServer->listen(QHostAddress::LocalHost, 0));
    auto accept = [this]() {
      while (QTcpSocket* s = FServer->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer]() { Read(s, *buffer); });
        if (s->bytesAvailable() > 0) Read(s, *buffer);
      }
    };
    QObject::connect(FServer.get(), &QTcpServer::pendingConnectionAvailable, FServer.get(), accept);
  }
  QString Url(const QString& Path = "/") const {
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(FTls ? "https" : "http")
        .arg(FServer->serverPort())
        .arg(Path);
  }
  QStringList Requests;  // "GET /version", one per request

 private:
  void Read(QTcpSocket* S, QByteArray& Buffer) {
    Buffer += S->readAll();
    if (!Buffer.contains("\r\n\r\n")) return;
    const QList<QByteArray> line = Buffer.left(Buffer.indexOf("\r\n")).split(' ');
    Requests << QString::fromLatin1(line.value(0) + ' ' + line.value(1));
    Buffer.clear();
    if (FSilent) return;
    const QByteArray reason = FStatus == 200 ? "OK" : "Not Found";
    S->write("HTTP/1.1 " + QByteArray::number(FStatus) + ' ' + reason +
             "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(FBody.size()) +
             "\r\nConnection: close\r\n\r\n" + FBody);
    S->disconnectFromHost();
  }

  std::unique_ptr<QTcpServer> FServer;
  int FStatus;
  QByteArray FBody;
  bool FSilent;
  bool FTls;
};

// A port on 127.0.0.1 where nothing listens: connections are refused.
quint16 ClosedPort() {
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

struct TBoxSeen {
  QString Text;
  QMessageBox::Icon Icon;
  QMessageBox::StandardButtons Buttons;
};

// While it lives, answers each modal message box with Answer (or its only button) and
// records what the box said.
class TBoxAnswer {
 public:
  explicit TBoxAnswer(QMessageBox::StandardButton Answer) {
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this, Answer]() {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      Seen.push_back({box->text(), box->icon(), box->standardButtons()});
      QAbstractButton* b = box->button(Answer);
      if (!b) b = box->buttons().value(0);
      b->click();
    });
    FTimer.start();
  }
  std::vector<TBoxSeen> Seen;

 private:
  QTimer FTimer;
};

const QString kNewVersion = "A new version is available,\nvisit web site ?";
const QString kLatest =
    "Thank you for using Brivell.\nYou are currently running the latest version.";

class UpdateCheckTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    for (const char* scheme : {"http", "https", "mailto"})
      QDesktopServices::setUrlHandler(scheme, &Opened, "Open");
    CreateWindow();
  }
  void TearDown() override {
    for (const char* scheme : {"http", "https", "mailto"})
      QDesktopServices::unsetUrlHandler(scheme);
    WindowTest::TearDown();
  }
  TUpdateCheck& Check() { return Form->UpdateCheck(); }

  TUrlCatcher Opened;
};

TEST_F(UpdateCheckTest, ServerAnswersGiveTheirMessages) {
  struct TCase {
    const char* Name;
    int Status;
    QByteArray Body;
    QMessageBox::StandardButton Answer;
    QString Message;
    bool OpensWebSite;
  };
  const TCase cases[] = {
      {"same version with a line break", 200, "1.10.14\n", QMessageBox::Ok, kLatest, false},
      {"same version in white space", 200, " \t1.10.14\r\n", QMessageBox::Ok, kLatest, false},
      {"older number counts as new, No", 200, "1.10.13", QMessageBox::No, kNewVersion, false},
      {"older number counts as new, Yes", 200, "1.10.13", QMessageBox::Yes, kNewVersion, true},
      {"longer string is different", 200, "1.10.140", QMessageBox::No, kNewVersion, false},
      {"comparison is case-sensitive", 200, "1.10.14A", QMessageBox::No, kNewVersion, false},
      {"empty body", 200, "", QMessageBox::Ok, kLatest, false},
      {"blank body", 200, " \r\n", QMessageBox::Ok, kLatest, false},
      {"not found, body ignored", 404, "1.10.13", QMessageBox::Ok, kLatest, false},
      {"server error", 500, "2.0", QMessageBox::Ok, kLatest, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THttpServer server(c.Status, c.Body);
    // The version lies at the root of the web site's host, whatever page the home page is.
    Check().SetWebSite(server.Url("/brivell/index.html").toStdString());
    Opened.Urls.clear();
    TBoxAnswer boxes(c.Answer);
    EXPECT_TRUE(Cmd(TCommandId::acCheckUpdate).Execute());
    EXPECT_EQ(server.Requests, QStringList{"GET /version"});
    ASSERT_EQ(boxes.Seen.size(), 1u) << "one message, nothing further";
    EXPECT_EQ(boxes.Seen[0].Text, c.Message);
    if (c.Message == kNewVersion) {
      EXPECT_EQ(boxes.Seen[0].Icon, QMessageBox::Question);
      EXPECT_EQ(boxes.Seen[0].Buttons, QMessageBox::Yes | QMessageBox::No);
    } else {
      EXPECT_EQ(boxes.Seen[0].Icon, QMessageBox::Information);
      EXPECT_EQ(boxes.Seen[0].Buttons, QMessageBox::Ok);
    }
    EXPECT_EQ(Opened.Urls,
              c.OpensWebSite ? QStringList{server.Url("/brivell/index.html")} : QStringList{});
  }
}

TEST_F(UpdateCheckTest, FailedRequestsEndInTheErrorBoxWithTheirText) {
  struct TCase {
    const char* Name;
    QString Url;
    std::string Error;
  };
  const TCase cases[] = {
      {"connection refused", QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()),
       "Connection refused"},
      {"unsupported scheme", "ftp://127.0.0.1/", "Protocol \"ftp\" is unknown"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Check().SetWebSite(c.Url.toStdString());
    TBoxAnswer boxes(QMessageBox::Ok);
    EXPECT_TRUE(Cmd(TCommandId::acCheckUpdate).Execute());
    ASSERT_EQ(boxes.Seen.size(), 1u) << "the error box only, no update message";
    EXPECT_EQ(boxes.Seen[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.Seen[0].Text.toStdString(), c.Error);
    EXPECT_TRUE(Opened.Urls.isEmpty());
    EXPECT_THROW(Check().CheckUpdateExecute(), EUpdateCheckError) << "the handler itself raises";
  }
}

TEST_F(UpdateCheckTest, SilentServerTimesOutWhileTheWindowKeepsPainting) {
  EXPECT_EQ(Check().Timeout(), 10000);
  THttpServer server(200, "1.10.13", /*Silent=*/true);
  Check().SetWebSite(server.Url().toStdString());
  Check().SetTimeout(600);
  // Ask the page view to repaint every 20 ms and count the paints that happen during the wait.
  QWidget* view = Form->View().viewport();
  int paints = 0;
  struct TPaintCounter : QObject {
    int* Count;
    explicit TPaintCounter(int* C) : Count(C) {}
    bool eventFilter(QObject*, QEvent* E) override {
      if (E->type() == QEvent::Paint) ++*Count;
      return false;
    }
  } counter(&paints);
  view->installEventFilter(&counter);
  QTimer repaint;
  QObject::connect(&repaint, &QTimer::timeout, view, [view]() { view->update(); });
  repaint.start(20);
  TBoxAnswer boxes(QMessageBox::Yes);
  EXPECT_TRUE(Cmd(TCommandId::acCheckUpdate).Execute());
  view->removeEventFilter(&counter);
  EXPECT_EQ(server.Requests, QStringList{"GET /version"});
  EXPECT_GT(paints, 0) << "the window froze during the wait";
  ASSERT_EQ(boxes.Seen.size(), 1u);
  EXPECT_EQ(boxes.Seen[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(boxes.Seen[0].Text, "Connection timed out");
  EXPECT_TRUE(Opened.Urls.isEmpty());
}

TEST_F(UpdateCheckTest, HttpsServerIsVerifiedAndThenAnswers) {
  ASSERT_TRUE(QSslSocket::supportsSsl()) << "no TLS backend for Qt Network";
  THttpServer server(200, "1.10.13\n", false, /*Tls=*/true);
  Check().SetWebSite(server.Url().toStdString());
  // A certificate nobody vouches for is refused: the answer of such a peer is not read.
  try {
    Check().FetchLatestVersion();
    ADD_FAILURE() << "an unverified server was trusted";
  } catch (const EUpdateCheckError& e) {
    EXPECT_NE(std::string(e.what()).find("SSL handshake failed"), std::string::npos) << e.what();
  }
  const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
  QSslConfiguration trusting = saved;
  trusting.addCaCertificate(QSslCertificate(QByteArray(kTestCertificate)));
  QSslConfiguration::setDefaultConfiguration(trusting);
  EXPECT_EQ(Check().FetchLatestVersion(), "1.10.13");
  QSslConfiguration::setDefaultConfiguration(saved);
}

TEST_F(UpdateCheckTest, AnswerTooLargeForAVersionIsAnError) {
  THttpServer server(200, QByteArray(TUpdateCheck::kMaxAnswerSize + 1, '1'));
  Check().SetWebSite(server.Url().toStdString());
  TBoxAnswer boxes(QMessageBox::Ok);
  EXPECT_THROW(Check().FetchLatestVersion(), EUpdateCheckError);
  EXPECT_TRUE(boxes.Seen.empty());
}

TEST_F(UpdateCheckTest, MessagesPassThroughTheTranslation) {
  TUpdateCheck check(
      Form.get(), [](const std::string& T) { return "<" + T + ">"; }, "");
  for (const auto& [body, text] :
       {std::pair<QByteArray, QString>{"1.10.14", kLatest}, {"9.9", kNewVersion}}) {
    THttpServer server(200, body);
    check.SetWebSite(server.Url().toStdString());
    TBoxAnswer boxes(QMessageBox::No);
    check.CheckUpdateExecute();
    ASSERT_EQ(boxes.Seen.size(), 1u);
    EXPECT_EQ(boxes.Seen[0].Text, "<" + text + ">");
  }
}

TEST_F(UpdateCheckTest, WebSiteOpensTheHomePage) {
  Check().SetWebSite("https://example.org/brivell/");
  EXPECT_TRUE(Cmd(TCommandId::acWebSite).Execute());
  EXPECT_EQ(Opened.Urls, QStringList{"https://example.org/brivell/"});
  EXPECT_EQ(Check().VersionUrl(), "https://example.org/version");
}

TEST_F(UpdateCheckTest, WebSiteComesFromTheBuildConfiguration) {
  const QUrl url(QString::fromStdString(ProductWebSite()));
  EXPECT_TRUE(url.isValid());
  EXPECT_TRUE(url.scheme() == "http" || url.scheme() == "https") << url.toString().toStdString();
  EXPECT_EQ(Check().WebSite(), ProductWebSite());
}

// Runs Inspect on the About box while acAbout shows it, then closes it with OK.
void WhileAboutIsShown(TCommand& About, const std::function<void(TAboutDlg&)>& Inspect) {
  QPointer<TAboutDlg> seen;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&]() {
    auto* box = dynamic_cast<TAboutDlg*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || seen) return;
    seen = box;
    Inspect(*box);
    QTest::mouseClick(box->OkButton(), Qt::LeftButton);
  });
  poll.start();
  EXPECT_TRUE(About.Execute());
  EXPECT_TRUE(seen.isNull()) << "the box is destroyed once closed";
  EXPECT_FALSE(QApplication::activeModalWidget());
}

TEST_F(UpdateCheckTest, AboutBoxShowsVersionAndContactLink) {
  bool inspected = false;
  WhileAboutIsShown(Cmd(TCommandId::acAbout), [&](TAboutDlg& box) {
    inspected = true;
    EXPECT_EQ(box.size(), QSize(427, 173));
    EXPECT_EQ(box.windowTitle(), "About");
    EXPECT_TRUE(box.isModal());
    const QRect screen = box.screen()->availableGeometry();
    const QRect frame = box.frameGeometry();
    EXPECT_LE(std::abs((frame.left() - screen.left()) - (screen.right() - frame.right())), 1);
    EXPECT_LE(std::abs((frame.top() - screen.top()) - (screen.bottom() - frame.bottom())), 1);
    auto text = [&](const char* Name) { return box.findChild<QLabel*>(Name)->text(); };
    EXPECT_EQ(text("ProductName"), "Brivell");
    EXPECT_EQ(box.findChild<QLabel*>("ProductName")->font().pixelSize(), 21);
    EXPECT_EQ(text("VersionLabel"), "Version");
    EXPECT_EQ(box.VersionValue()->text(), "1.10.14");
    EXPECT_TRUE(box.VersionValue()->font().bold());
    EXPECT_EQ(text("ContactLabel"), "Contact");
    EXPECT_EQ(text("AuthorLabel"), "Author");
    EXPECT_FALSE(text("AuthorName").isEmpty());
    EXPECT_FALSE(text("Maker").isEmpty());
    TLinkLabel* link = box.ContactLink();
    EXPECT_EQ(link->text().toStdString(), ProductContactAddress());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_TRUE(box.OkButton()->isDefault());
    // Every element lies inside the fixed client area.
    for (QWidget* w : box.findChildren<QWidget*>()) {
      if (!w->isVisible()) continue;
      EXPECT_TRUE(box.rect().contains(QRect(w->mapTo(&box, QPoint(0, 0)), w->size())))
          << w->objectName().toStdString();
    }
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(Opened.Urls,
              QStringList{QString::fromStdString("mailto:" + ProductContactAddress())});
    QTest::mouseClick(box.findChild<QLabel*>("ContactLabel"), Qt::LeftButton);
    EXPECT_EQ(Opened.Urls.size(), 1) << "only the link opens the mail program";
  });
  EXPECT_TRUE(inspected);
}

TEST_F(UpdateCheckTest, AboutBoxTextsPassThroughTheTranslation) {
  TAboutDlg box([](const std::string& T) { return "<" + T + ">"; }, "someone@example.org");
  EXPECT_EQ(box.windowTitle(), "<About>");
  for (const char* name : {"VersionLabel", "ContactLabel", "AuthorLabel"}) {
    const QString text = box.findChild<QLabel*>(name)->text();
    EXPECT_TRUE(text.startsWith('<') && text.endsWith('>')) << name;
  }
  EXPECT_EQ(box.OkButton()->text(), "<OK>");
  EXPECT_EQ(box.VersionValue()->text(), "1.10.14") << "the version is data";
  EXPECT_EQ(box.ContactLink()->text(), "someone@example.org") << "the address is data";
  box.ContactClick();
  EXPECT_EQ(Opened.Urls, QStringList{"mailto:someone@example.org"});
}

}  // namespace
}  // namespace brivell::test

#include "UpdateCheckTest.moc"

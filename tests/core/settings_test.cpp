// Settings values, the recent URL history, the save-directory probe and
// the saving order of the "Default set" command.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/defaultset.h"
#include "core/recenturls.h"
#include "core/savedirectory.h"
#include "core/settingsstore.h"
#include "core/urlcredentials.h"
#include "scriptedseam.h"

namespace {

class Settings : public ::testing::Test {
 protected:
  void SetUp() override { Raw().clear(); }
  static QSettings Raw() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tamberly"), QStringLiteral("skylark"));
  }
  static void Put(const char* name, const QVariant& value) {
    QSettings raw = Raw();
    raw.setValue(QLatin1String(name), value);
  }

  CSettingsStore store;
  CScriptedSeam messages;
  QTemporaryDir program;
};

// A value edited out of range is refused, not wrapped or cut.
TEST_F(Settings, ValuesOutOfRangeAreRefused) {
  Put("maxidletime", "4294967296");
  Put("recenturl", QString(5000, 'u'));
  uint32_t idle = 9;
  QString history = "kept";
  EXPECT_FALSE(store.ReadNumber("maxidletime", idle));
  EXPECT_EQ(idle, 9u);
  EXPECT_FALSE(store.ReadText("recenturl", history, kRecentUrlBuffer));
  EXPECT_EQ(history, "kept");
}

TEST_F(Settings, FullHistoryDropsWholeUrlsOnly) {
  const QByteArray entry = QByteArray(98, 'o') + "\r\n";
  const QByteArray old = entry.repeated(49) + "ftp://cut-sh";  // as an earlier version stored it
  const QByteArray url(20, 'n');
  const QByteArray updated = PrependRecentUrl(entry.repeated(49), url);
  EXPECT_EQ(updated, url + "\r\n" + entry.repeated(49)) << "what fits stays";
  EXPECT_EQ(PrependRecentUrl(entry.repeated(49) + entry, url), url + "\r\n" + entry.repeated(49));

  Put("recenturl", QString::fromLatin1(old));
  EXPECT_EQ(RecentUrls(CSettingsStore()).size(), 49) << "a stored cut entry is not offered";
  EXPECT_FALSE(RecentUrls(CSettingsStore()).contains("ftp://cut-sh"));

  for (int i = 0; i < 400; ++i) addrecenturl(store, QStringLiteral("ftp://host%1.example/dir/").arg(i));
  const QStringList urls = RecentUrls(store);
  ASSERT_FALSE(urls.isEmpty());
  EXPECT_EQ(urls.first(), "ftp://host399.example/dir/");
  for (const QString& kept : urls)
    EXPECT_TRUE(kept.startsWith("ftp://host") && kept.endsWith(".example/dir/")) << kept.toStdString();
  ClearRecentUrls(store);
  EXPECT_TRUE(RecentUrls(store).isEmpty());
}

TEST(UrlCredentials, PasswordsLeaveTheUrl) {
  struct Case {
    QString url, user, pass;  // in
    QString cleanurl, gotuser, gotpass;
  } cases[] = {
      {"http://u:SECRET@host/x", "", "", "http://host/x", "u", "SECRET"},
      {"ftp://u:p@host:2121/pub/", "", "", "ftp://host:2121/pub/", "u", "p"},
      {"u:p@host/f.zip", "", "", "host/f.zip", "u", "p"},
      {"ftp://u:p@host/", "field", "fieldpass", "ftp://host/", "field", "fieldpass"},  // the fields win
      {"ftp://u:a@b@host/", "", "", "ftp://b@host/", "u", "a"},                        // split at the first "@"
      {"ftp://user@host/", "", "", "ftp://user@host/", "", ""},                        // no password: left alone
      {"http://host/a:b@c", "", "", "http://host/a:b@c", "", ""},                      // "@" in the path
  };
  for (Case c : cases) {
    QString url = c.url, user = c.user, pass = c.pass;
    MoveUrlCredentials(url, user, pass);
    EXPECT_EQ(url, c.cleanurl) << c.url.toStdString();
    EXPECT_EQ(user, c.gotuser) << c.url.toStdString();
    EXPECT_EQ(pass, c.gotpass) << c.url.toStdString();
  }
}

TEST_F(Settings, HistoryHoldsNoPassword) {
  addrecenturl(store, QStringLiteral("http://u:SECRET@host/x"));
  EXPECT_EQ(RecentUrls(store), QStringList{"http://host/x"});
}

TEST_F(Settings, SavingProbesOnlyAChangedDirectoryAndSavesTheRestAnyway) {
  CDefaultSetPages pages;
  pages.localdir = "plainfile/sub";  // cannot be created
  pages.branchcount = 7;
  pages.pasvmode = true;
  pages.checkclip = false;
  QFile file(program.filePath("plainfile"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_TRUE(SaveDefaultSet(store, pages, "old", program.path(), messages));
  EXPECT_EQ(messages.notices, QStringList{"Can't Create The Directory!"});

  CDefaultSetPages read;
  read.localdir = "field";
  EXPECT_EQ(ReadDefaultSet(CSettingsStore(), read), QString());
  EXPECT_EQ(read.localdir, "field");
  EXPECT_EQ(read.branchcount, 7u);
  EXPECT_TRUE(read.pasvmode);
  EXPECT_FALSE(read.checkclip);

  // An unchanged directory is not probed, so it is not created either.
  pages.localdir = "never";
  EXPECT_TRUE(SaveDefaultSet(store, pages, "never", program.path(), messages));
  EXPECT_FALSE(QDir(program.filePath("never")).exists());
  pages.localdir = "made";
  EXPECT_TRUE(SaveDefaultSet(store, pages, "never", program.path(), messages));
  EXPECT_EQ(ReadDefaultSet(CSettingsStore(), read), "made");
  EXPECT_EQ(messages.notices.size(), 1);

  // A CA file that does not load is said so, and kept to be corrected.
  pages.cacertificate = program.filePath("plainfile");
  EXPECT_TRUE(SaveDefaultSet(store, pages, "made", program.path(), messages));
  ASSERT_EQ(messages.notices.size(), 2);
  EXPECT_TRUE(messages.notices.back().startsWith("Can't load the CA certificate file"))
      << messages.notices.back().toStdString();
  ReadDefaultSet(CSettingsStore(), read);
  EXPECT_EQ(read.cacertificate, pages.cacertificate);
}

}  // namespace

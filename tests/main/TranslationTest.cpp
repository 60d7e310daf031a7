// The window through a message catalogue: command captions and hints, menu headings without
// their "&", the open dialog's filter words and the error text, all translated at start-up.

#include <fstream>
#include <map>

#include <cstring>

#include "WindowFixture.h"
#include "gettext/Translate.h"
#include "main/ReaderEngine.h"

namespace brivell::test {
namespace {

// Writes a GNU .mo file (little-endian, no hash table) of the given translations.
void WriteMo(const std::filesystem::path& Path, const std::map<std::string, std::string>& Texts) {
  // Lays out a GNU .mo file: a 28-byte header of seven words, then the table of original strings
  // at offset o, then the table of translations at t, each entry eight bytes (length, offset). The
  // string pool starts at next; with two texts, o = 28, t = 44 and the pool begins at 60.
  const uint32_t n = uint32_t(Texts.size());
  const uint32_t o = 28, t = o + 8 * n;
  uint32_t next = t + 8 * n;
  // Magic number, revision 0, the count, the two table offsets, and a hash table of size 0 at
  // offset 0.
  std::vector<uint32_t> head = {0x950412de, 0, n, o, t, 0, 0};
  std::vector<uint32_t> orig, trans;
  std::string pool;
  // std::map hands the ids over in sorted order, which the .mo original table expects. Each length
  // leaves out the NUL that ends the string.
  for (const auto& [id, text] : Texts) {
    orig.insert(orig.end(), {uint32_t(id.size()), next + uint32_t(pool.size())});
    pool += id + '\0';
  }
  // The translations go in the same order as their ids, so entry i of each table pairs up. Their
  // offsets come after all the ids in the pool.
  for (const auto& [id, text] : Texts) {
    trans.insert(trans.end(), {uint32_t(text.size()), next + uint32_t(pool.size())});
    pool += text + '\0';
  }
  std::ofstream out(Path, std::ios::binary);
  // The tables are written as raw 32-bit words in host byte order.
  for (const auto* table : {&head, &orig, &trans})
    out.write(reinterpret_cast<const char*>(table->data()), std::streamsize(table->size() * 4));
  // Stream output of a std::string writes all of its characters, so the embedded NULs reach the
  // file.
  out << pool;
}

TEST_F(WindowTest, CaptionsHintsAndHeadingsComeFromTheCatalogue) {
  WriteMo(Dir / "xx_yy.mo", {{"Next page", "Page suivante"},
                             {"Go to next page", "Aller à la page suivante"},
                             {"File", "Fichier"},
                             {"Double page", "Double page FR"},
                             {"Comics", "BD"},
                             {"Error when loading file %s", "Erreur de chargement de %s"}});
  LoadCatalogue(TCountryInfo{"xx", "yy"}, {Dir.string() + "/"});
  // The destructor unloads the catalogue even when an ASSERT leaves the test early, so later tests
  // run untranslated.
  struct TUnload {
    ~TUnload() { UnloadCatalogue(); }
  } unload;
  CreateWindow();
  EXPECT_EQ(Cmd(TCommandId::acNextPage).Caption, "Page suivante");
  // The action's text adds a tab and the shortcut after the translated caption.
  EXPECT_EQ(Cmd(TCommandId::acNextPage).Action->text(), "Page suivante\tPgDn");
  EXPECT_EQ(Cmd(TCommandId::acNextPage).Action->toolTip(), "Aller à la page suivante");
  // An id missing from the catalogue stays in English.
  EXPECT_EQ(Cmd(TCommandId::acPreviousPage).Caption, "Previous page") << "not in the catalogue";
  QStringList tops;
  for (QAction* a : Form->Menus().MenuBar()->actions()) tops << a->text();
  EXPECT_EQ(tops, QStringList({"Fichier", "Read", "Options", "Help"}));
  QStringList options;
  // Index 2 is the "Options" heading.
  for (QAction* a : Form->Menus().MenuBar()->actions()[2]->menu()->actions()) options << a->text();
  EXPECT_EQ(options.front(), "Double page FR") << "the heading lost its & before lookup";
  EXPECT_NE(Form->Loader().OpenDialogFilter().find("|BD (*.cbr;*.cbz;*.cbt;*.cb7)|"),
            std::string::npos);
  EXPECT_EQ(Form->Loader().LoadErrorText("/b.cbz"), "Erreur de chargement de /b.cbz");
}

// The progress overlay's captions, for a load and for thumbnails, are drawn translated.
TEST_F(WindowTest, ProgressCaptionsComeFromTheCatalogue) {
  WriteMo(Dir / "xx_yy.mo", {{"Loading archive ...", "Chargement de l'archive ..."},
                             {"Calculate thumbnails ...", "Calcul des vignettes ..."}});
  LoadCatalogue(TCountryInfo{"xx", "yy"}, {Dir.string() + "/"});
  struct TUnload {
    ~TUnload() { UnloadCatalogue(); }
  } unload;
  auto engine = std::make_unique<TReaderEngine>(*Config, 1);
  // The driver is taken before the engine is moved into the window.
  TLoadDriver& driver = engine->Driver();
  CreateWindow({}, 1000, 700, std::move(engine));
  // The overlay as it looks with Caption drawn on it (the translations are not message ids
  // themselves, so they are drawn as they are).
  auto overlay = [this](const std::string& Caption) {
    TBitmap32 b(TProgressOverlay::kWidth, TProgressOverlay::kHeight);
    b.Clear(TProgressOverlay::kBackground);
    Form->Loader().DrawProgressText(b, Caption);
    return b;
  };
  auto same = [](const TBitmap32& A, const TBitmap32& B) {
    return A.Width() == B.Width() && A.Height() == B.Height() &&
           std::memcmp(A.Bits(), B.Bits(), size_t(A.Width()) * size_t(A.Height()) * 4) == 0;
  };
  // The two captions must draw differently, or comparing each overlay with its expected bitmap
  // could not tell them apart.
  ASSERT_FALSE(same(overlay("Chargement de l'archive ..."), overlay("Calcul des vignettes ...")));
  // Only the address of strip is used, as a non-null sender. A null sender stands for a book load
  // and strip stands for the thumbnails.
  const int strip = 0;
  struct TCase {
    const char* Name;
    const void* Sender;
    const char* Caption;
  };
  const TCase cases[] = {{"loading a book", nullptr, "Chargement de l'archive ..."},
                         {"thumbnails", &strip, "Calcul des vignettes ..."}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    driver.ProgressOverlay(c.Sender, true, 10);
    const TViewLayer& layer = Form->View().Layer(lyProgress);
    ASSERT_TRUE(layer.Visible);
    EXPECT_TRUE(same(layer.Bitmap, overlay(c.Caption)));
    // Hiding the overlay again lets the next case start from a hidden layer.
    driver.ProgressOverlay(c.Sender, false, 10);
  }
}

}  // namespace
}  // namespace brivell::test

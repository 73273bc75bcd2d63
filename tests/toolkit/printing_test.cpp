// Print jobs to a PDF file, checked with poppler's pdftotext; Cancel in the
// cancel box abandons the job.  File dialogs' filters, the extension a saved
// name takes, and scripted answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/memory.h"
#include "toolkit/dialogs.h"
#include "toolkit/drawing.h"
#include "toolkit/file_dialogs.h"
#include "toolkit/file_dialogs_qt.h"
#include "toolkit/printing.h"
#include "toolkit/test_harness.h"
#include "toolkit/toolkit_internal.h"

namespace quillet {
namespace {

std::string OutputPath(const char* name) { return std::string(QUILLET_BINARY_DIR) + "/" + name; }

std::string PdfText(const std::string& pdf) {
  std::string txt = pdf + ".txt";
  std::remove(txt.c_str());
  std::string command = "pdftotext -layout '" + pdf + "' '" + txt + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return "<unreadable>";
  QFile file(QString::fromStdString(txt));
  if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
  return file.readAll().toStdString();
}

class PrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearScripts();
    EnableTestHarness(true);
  }
  void TearDown() override {
    EXPECT_EQ(CountPendingScripts(), 0);
    ClearScripts();
    PumpEvents(false);
  }
};

TEST_F(PrintingTest, JobPrintsEachPageToPdf) {
  std::string pdf = OutputPath("printing_job.pdf");
  std::remove(pdf.c_str());
  int16_t first = 1, last = 1, copies = 1;
  ScriptPrinter(true, 1, 2, 2, pdf.c_str());
  ASSERT_EQ(ChoosePrinter(&first, &last, &copies), 1);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
  EXPECT_EQ(copies, 2);
  ASSERT_EQ(BeginPrinting("M42.fit"), 1);
  EXPECT_NE(GetPrintCancelBox(), nullptr);
  Rect page;
  GetPrintPageRect(&page);
  // One logical unit is one screen pixel: a Letter or A4 page is some 800 wide at 96 per inch.
  EXPECT_GT(page.right, 700);
  EXPECT_LT(page.right, 900);
  EXPECT_GT(page.bottom, page.right);
  for (int copy = 0; copy < copies; ++copy) {
    ASSERT_EQ(BeginPrintPage(), 1);
    SetDrawingColors(BlackColor, 1, 0);
    DrawRectangle(10, 10, 300, 200);
    DrawTextAt(copy == 0 ? "Histogram of M42" : "Second copy", 0, 40, 40);
    ASSERT_EQ(EndPrintPage(), 1);
  }
  EXPECT_EQ(EndPrinting(), 1);
  EXPECT_EQ(GetPrintCancelBox(), nullptr);
  std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Histogram of M42"), std::string::npos) << text;
  EXPECT_NE(text.find("Second copy"), std::string::npos) << text;
  EXPECT_NE(text.find('\f'), std::string::npos);  // two pages
}

TEST_F(PrintingTest, CancelAbandonsTheJob) {
  std::string pdf = OutputPath("printing_cancelled.pdf");
  std::remove(pdf.c_str());
  int16_t first = 1, last = 1, copies = 1;
  ScriptPrinter(true, 1, 1, 1, pdf.c_str());
  ASSERT_EQ(ChoosePrinter(&first, &last, &copies), 1);
  ASSERT_EQ(BeginPrinting("cancelled"), 1);
  ASSERT_EQ(BeginPrintPage(), 1);
  DrawTextAt("Never finished", 0, 40, 40);
  ASSERT_NE(GetPrintCancelBox(), nullptr);
  ClickItem(GetPrintCancelBox(), 2);
  EXPECT_EQ(GetPrintCancelBox(), nullptr);
  EXPECT_EQ(EndPrintPage(), 0);
  EXPECT_EQ(EndPrinting(), 0);
  EXPECT_EQ(PdfText(pdf).find("Never finished"), std::string::npos);
}

TEST_F(PrintingTest, DeclinedDialogGivesNoJob) {
  int16_t first = 3, last = 4, copies = 5;
  ScriptPrinter(false, 1, 1, 1, nullptr);
  EXPECT_EQ(ChoosePrinter(&first, &last, &copies), 0);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(copies, 5);
  ScriptPageSetup(true);
  EXPECT_EQ(RunPageSetup(), 1);
  // Without a chosen printer the job cannot start and its pages do nothing.
  EXPECT_EQ(BeginPrinting("none"), 0);
  EXPECT_EQ(BeginPrintPage(), 1);
  EXPECT_EQ(EndPrinting(), 0);
}

TEST(FileDialogFilters, PatternsFollowTheFilterTextAndFitsTakesItsOtherExtensions) {
  QStringList filters = QtNameFilters(
      "All Files (*.*)|*.*|FITS files (*.fit)|*.fit|JPEG files (*.jpg)|*.jpg|TIFF file, 16-bit (*.tif)|*.tif|");
  ASSERT_EQ(filters.size(), 4);
  EXPECT_EQ(filters[0].toStdString(), "All Files (*.*)");
  EXPECT_EQ(filters[1].toStdString(), "FITS files (*.fit *.fits *.fts)");
  EXPECT_EQ(filters[2].toStdString(), "JPEG files (*.jpg)");
  EXPECT_EQ(filters[3].toStdString(), "TIFF file, 16-bit (*.tif)");
  EXPECT_EQ(QtNameFilters("Windows Metafile|*.wmf|")[0].toStdString(), "Windows Metafile (*.wmf)");
}

TEST_F(PrintingTest, ScriptedFileDialogsGiveWholePathsAndFilterIndex) {
  std::string longPath = "/tmp/" + std::string(300, 'd') + "/M42 (Red).FIT";
  ScriptOpenFile(longPath.c_str(), 2);
  int16_t index = 1;
  char* path = OpenFileDialog("Open an image file...", "All Files (*.*)|*.*|FITS files (*.fit)|*.fit|", &index);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), longPath);
  EXPECT_EQ(index, 2);
  FreeMemory(path);

  char name[256] = "New Image";
  ScriptSaveFile("/tmp/images/m42.jpg", 3);
  index = 1;
  path = SaveFileDialog("Save image as...", "FITS file (*.fit)|*.fit|GIF file (*.gif)|*.gif|JPEG file (*.jpg)|*.jpg|",
                        name, &index);
  ASSERT_NE(path, nullptr);
  EXPECT_STREQ(path, "/tmp/images/m42.jpg");
  EXPECT_STREQ(name, "m42.jpg");
  EXPECT_EQ(index, 3);
  FreeMemory(path);

  ScriptSaveFile(nullptr);
  index = 4;
  EXPECT_EQ(SaveFileDialog("Save", "FITS file (*.fit)|*.fit|", name, &index), nullptr);
  EXPECT_EQ(index, 4);
  EXPECT_STREQ(name, "m42.jpg");
}

constexpr const char* kSaveFilters =
    "FITS file (*.fit)|*.fit|All Files (*.*)|*.*|TIFF file, 16-bit (*.tif)|*.tif|";

// A name typed without an extension takes the chosen filter's; a name with any
// extension keeps it (the filter still decides the format), "All Files" adds none.
TEST_F(PrintingTest, ASavedNameWithoutAnExtensionTakesTheFilters) {
  struct Case {
    const char* typed;
    int16_t filter;
    const char* path;
  };
  const Case cases[] = {
      {"/data/m51", 1, "/data/m51.fit"},        {"/data/m51", 3, "/data/m51.tif"},
      {"/data/m51.fits", 1, "/data/m51.fits"},  {"/data/m51.jpg", 1, "/data/m51.jpg"},
      {"/data/m51", 2, "/data/m51"},            {"/data.v2/m51", 1, "/data.v2/m51.fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    char name[256] = "New Image";
    int16_t index = 1;
    ScriptSaveFile(c.typed, c.filter);
    char* path = SaveFileDialog("Save image as...", kSaveFilters, name, &index);
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path, c.path);
    EXPECT_STREQ(name, std::string(c.path).substr(std::string(c.path).rfind('/') + 1).c_str());
    FreeMemory(path);
  }
  // Opening takes the name as typed.
  int16_t index = 2;
  ScriptOpenFile("/data/m51", 1);
  char* path = OpenFileDialog("Open", kSaveFilters, &index);
  ASSERT_NE(path, nullptr);
  EXPECT_STREQ(path, "/data/m51");
  FreeMemory(path);
}

// Qt's dialog itself, driven as a user drives it: the extension is added before
// the question about overwriting, which must name the file really replaced.
TEST_F(PrintingTest, TheSaveDialogAsksAboutTheFileWithTheFiltersExtension) {
  const std::string folder = OutputPath("save_dialog");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::FILE* existing = std::fopen((folder + "/m51.tif").c_str(), "wb");
  ASSERT_NE(existing, nullptr);
  std::fclose(existing);
  std::string question;
  QTimer::singleShot(0, [&folder, &question] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    auto* nameEdit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!nameEdit) {  // closed, so that a failure can't hang the test
      ADD_FAILURE() << "no file dialog with a name field";
      if (modal) modal->close();
      return;
    }
    dialog->selectNameFilter(dialog->nameFilters()[2]);  // TIFF, 16-bit
    nameEdit->setText(QString::fromStdString(folder + "/m51"));
    QTimer::singleShot(0, [&question] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        question = box->text().toStdString();
        box->button(QMessageBox::Yes)->click();
      } else if (modal) {
        modal->close();
      }
    });
    QAbstractButton* accept = nullptr;
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
      for (QAbstractButton* button : buttons->buttons())
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) accept = button;
    if (!accept) {
      ADD_FAILURE() << "no Save button";
      dialog->close();
      return;
    }
    accept->click();
  });
  EnableTestHarness(false);
  char name[256] = "New Image";
  int16_t index = 1;
  char* path = SaveFileDialog("Save image as...", kSaveFilters, name, &index);
  EnableTestHarness(true);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), folder + "/m51.tif");
  EXPECT_STREQ(name, "m51.tif");
  EXPECT_EQ(index, 3);
  EXPECT_NE(question.find("m51.tif"), std::string::npos) << question;
  FreeMemory(path);
}

}  // namespace
}  // namespace quillet

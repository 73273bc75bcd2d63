// Print jobs to a PDF file, checked with poppler's pdftotext; Cancel in the
// cancel box abandons the job.  File dialogs' filters and scripted answers.
#include <gtest/gtest.h>

#include <QFile>
#include <cstdio>
#include <cstdlib>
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

}  // namespace
}  // namespace quillet

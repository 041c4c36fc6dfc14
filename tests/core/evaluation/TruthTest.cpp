// The truth readers: the MIAS layout, circle, box and mask CSV files, mask
// folders, and their refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "evaluation/Truth.h"
#include "session/TempDir.h"

using namespace dornakell;
using namespace dornakell::evaluation;
namespace fs = std::filesystem;

namespace {

// Truth tables are read from text (ParseMias, ParseCsv) and from disk (ReadTruth, ReadMaskFile),
// then queried by image key through TruthSet::For, which takes the film height because MIAS rows
// are counted from the bottom. Folder supplies a directory that lives as long as the test, and Pgm
// builds the mask pictures put into it. Bad input has to surface as a TruthError whose text names
// the file and, for the text formats, the line where one is at fault.
struct Folder {
    fs::path dir;
    // The name is fixed, so whatever an interrupted run left behind is cleared first; stray files
    // would otherwise be read as truth.
    explicit Folder(const std::string& name) : dir(TempDir::File(name)) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Folder() { fs::remove_all(dir); }
    std::string Put(const std::string& name, const std::string& bytes) const {
        // The stream is a temporary and closes at the end of this statement, so the bytes are on
        // file before the path is handed out.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
};

// px must hold w * h bytes in row order; the header is written from w and h without comparing them
// to the vector.
std::string Pgm(int w, int h, const std::vector<uint8_t>& px) {
    return "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + std::string(px.begin(), px.end());
}

TEST(Truth, ImageKeyIsTheNameWithoutFolderAndExtension) {
    EXPECT_EQ(ImageKey("/data/mias/mdb209.pgm"), "mdb209");
    EXPECT_EQ(ImageKey("mdb209"), "mdb209");
    // Only the last extension is dropped, and a dot in a folder name does not count.
    EXPECT_EQ(ImageKey("a.b/c.d.tif"), "c.d");
}

TEST(Truth, MiasLayout) {
    const std::string text =
        "Some introduction: F - Fatty\n"
        "CALC - Calcification\n"
        "Organiser: J Suckling\n"
        "mdb001 G CIRC B 535 425 197\n"
        "mdb003 D NORM \r\n"
        "mdb005 F CIRC B 477 133 30\n"
        "mdb005 F CIRC B 500 168 26\n"
        "mdb059 F CIRC B\n"
        "mdb216 D CALC M *NOTE 3* \n";
    const TruthSet t = ParseMias(text, "Info.txt");
    // Nine lines make five films: the three lines of prose are skipped and the two mdb005 lines
    // belong to one film. The mdb003 line also shows that a trailing blank and a carriage return
    // do no harm.
    EXPECT_EQ(t.ImageCount(), 5u);
    EXPECT_TRUE(t.Lists("mdb003"));
    EXPECT_FALSE(t.Lists("Organiser:"));
    EXPECT_TRUE(t.For("mdb003", 1024).empty());
    EXPECT_EQ(t.For("mdb005", 1024).size(), 2u);
    // The y flip: the row is height - 1 - Y.
    const auto l = t.For("mdb001", 1024);
    ASSERT_EQ(l.size(), 1u);
    const Disc d = l[0].region->EnclosingDisc();
    EXPECT_EQ(d.x, 535);
    // 1024 - 1 - 425 = 598.
    EXPECT_EQ(d.y, 598);
    EXPECT_EQ(d.r, 197);
    EXPECT_EQ(l[0].lesion->label, "CIRC");
    // The flip is done at lookup, so one TruthSet serves films of different heights: 512 - 1 - 425
    // = 86.
    EXPECT_EQ(t.For("mdb001", 512)[0].region->EnclosingDisc().y, 86);
    // Lines without coordinates are lesions that cannot be localised.
    ASSERT_EQ(t.For("mdb059", 1024).size(), 1u);
    // Such a lesion is still returned, with a null region, so code that walks the result must test
    // the pointer before use.
    EXPECT_EQ(t.For("mdb059", 1024)[0].region, nullptr);
    EXPECT_EQ(t.For("mdb216", 1024)[0].region, nullptr);
    EXPECT_TRUE(t.For("mdb999", 1024).empty());

    // KeepLabels changes the set in place, hence the copy.
    TruthSet calc = t;
    calc.KeepLabels({"CALC"});
    EXPECT_EQ(calc.LesionCount(), 1u);
    // The filter drops lesions, not films: mdb001 loses its CIRC entry but stays listed.
    EXPECT_TRUE(calc.Lists("mdb001"));
}

TEST(Truth, CsvCirclesBoxesAndLabels) {
    const TruthSet c = ParseCsv("image,x,y,radius,label\n/x/a.pgm,10,20,5,CALC\n\"b.pgm\",1.5,2.5,3,\nn.pgm,,,\n",
                                "t.csv", "");
    EXPECT_EQ(c.format, "csv-circles");
    EXPECT_EQ(c.ImageCount(), 3u);
    // The row for n has empty coordinates, which lists the film without giving it a lesion.
    EXPECT_EQ(c.LesionCount(), 2u);
    EXPECT_TRUE(c.Lists("n"));
    const auto a = c.For("a", 100);
    ASSERT_EQ(a.size(), 1u);
    // Exactly one radius (5) right of the centre at x = 10: the edge belongs to the circle.
    EXPECT_TRUE(a[0].region->Contains(15, 20));  // top-left origin: no flip
    EXPECT_FALSE(a[0].region->Contains(15.01, 20));
    EXPECT_EQ(a[0].lesion->label, "CALC");

    const TruthSet b = ParseCsv("image,x1,y1,x2,y2\na,10,10,20,30\n", "b.csv", "");
    EXPECT_EQ(b.format, "csv-boxes");
    const auto box = b.For("a", 50)[0].region;
    // Opposite corners of the box; its borders are inclusive as well.
    EXPECT_TRUE(box->Contains(10, 30));
    EXPECT_TRUE(box->Contains(20, 10));
    EXPECT_FALSE(box->Contains(20.5, 10));
}

TEST(Truth, BadTruthIsRefusedWithItsLine) {
    const struct {
        bool csv;
        // A std::string with an explicit length, because one case carries a NUL byte at which a
        // plain C string would end.
        std::string text;
        const char* says;
    } cases[] = {
        {false, "mdb001 G CIRC B 535 425\n", "Info.txt:1: the centre needs X, Y and RADIUS"},
        {false, "x\nmdb001 G CIRC B 535 425 -3\n", "Info.txt:2: negative radius"},
        {false, "nothing here at all\n", "no film lines"},
        {false, "mdb001 G CIRC B 535 425 1e99\n", "RADIUS"},
        {true, "image,x,y,radius\na,1,2,zz\n", "t.csv:2: \"zz\" is not a number for radius"},
        {true, "image,x,y\na,1,2\n", "t.csv:1: the header needs"},
        {true, "image,x,y,radius\n,1,2,3\n", "t.csv:2: no image"},
        {true, std::string("image,x,y,radius\na,1,2,3\0\n", 26), "not a text file"},
    };
    for (const auto& c : cases) {
        try {
            if (c.csv) ParseCsv(c.text, "t.csv", "");
            else ParseMias(c.text, "Info.txt");
            // Reached only if the parser accepted the text.
            ADD_FAILURE() << c.text;
        } catch (const TruthError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(ReadTruth("/nonexistent/truth.txt"), TruthError);
    // A FIFO is refused at once, not waited on.
    Folder f("truth-fifo-test");
    const std::string fifo = (f.dir / "truth.txt").string();
    // Nothing opens the writing end, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    try {
        ReadTruth(fifo);
        ADD_FAILURE();
    } catch (const TruthError& e) {
        EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
    }
}

TEST(Truth, MaskPicturesOneLesionPerComponent) {
    Folder f("truth-mask-test");
    // 6 x 4: a corner-touching pair (one lesion) and a lone pixel.
    std::vector<uint8_t> px(24, 0);
    px[0 * 6 + 0] = 255;
    px[1 * 6 + 1] = 255;
    // A value of 1 marks a lesion just as 255 does; only zero is background.
    px[3 * 6 + 5] = 1;
    f.Put("mdb010_mask.pgm", Pgm(6, 4, px));
    fs::create_directories(f.dir / "m");
    // The folder reading gets its own directory, apart from the CSV files that are put into the
    // outer one.
    std::ofstream(f.dir / "m" / "mdb010_mask.pgm", std::ios::binary) << Pgm(6, 4, px);
    std::ofstream(f.dir / "m" / "mdb011.pgm", std::ios::binary) << Pgm(6, 4, std::vector<uint8_t>(24, 0));

    // The mask is named without a folder and is found beside the CSV file.
    const TruthSet list = ReadTruth(f.Put("t.csv", "image,mask,label\nmdb010.pgm,mdb010_mask.pgm,MASS\n"));
    EXPECT_EQ(list.format, "csv-masks");
    const auto l = list.For("mdb010", 4);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_TRUE(l[0].region->Contains(1, 1));
    // Fractional positions go to the nearest pixel, here (0, 0).
    EXPECT_TRUE(l[0].region->Contains(0.4, 0.4));
    // Inside the bounding box of the pair but not set: the region is its pixels, not its box.
    EXPECT_FALSE(l[0].region->Contains(1, 0));
    EXPECT_TRUE(l[1].region->Contains(5, 3));
    EXPECT_EQ(l[0].lesion->label, "MASS");

    const TruthSet folder = ReadTruth((f.dir / "m").string());
    EXPECT_EQ(folder.format, "masks");
    // The key comes from mdb010_mask.pgm, so the "_mask" ending is dropped along with the
    // extension.
    EXPECT_EQ(folder.For("mdb010", 4).size(), 2u);
    EXPECT_TRUE(folder.Lists("mdb011"));
    EXPECT_TRUE(folder.For("mdb011", 4).empty());

    // A mask that is no picture is refused, naming it.
    f.Put("bad.pgm", "P5\n");
    try {
        ReadTruth(f.Put("u.csv", "image,mask\na,bad.pgm\n"));
        ADD_FAILURE();
    } catch (const TruthError& e) {
        EXPECT_NE(std::string(e.what()).find("bad.pgm"), std::string::npos) << e.what();
    }
    EXPECT_THROW(ReadTruth(f.Put("v.csv", "image,mask\na,missing.pgm\n")), TruthError);

    // A 16-bit PGM mask (two bytes a sample): values above 255 count too.
    std::string deep = "P5\n4 2\n65535\n";
    // 0x0100 has a zero low byte and 7 a zero high byte, so looking at just one byte of each
    // sample would miss one of them. In a picture 4 wide, indexes 1 and 7 are (1, 0) and (3, 1).
    const uint16_t v[8] = {0, 0x0100, 0, 0, 0, 0, 0, 7};
    // PGM stores the high byte of a wide sample first.
    for (uint16_t x : v) deep += std::string{char(x >> 8), char(x & 0xFF)};
    const auto d = ReadMaskFile(f.Put("deep.pgm", deep), "");
    ASSERT_EQ(d.size(), 2u);
    EXPECT_TRUE(d[0].region->Contains(1, 0));
    EXPECT_TRUE(d[1].region->Contains(3, 1));
    // A DICOM mask through the DICOM reader.
    const auto dcm = ReadMaskFile(std::string(DK_SOURCE_DIR) + "/tests/fixtures/dicom/u12_explicit_le.dcm", "X");
    ASSERT_FALSE(dcm.empty());
    EXPECT_EQ(dcm[0].label, "X");
}

TEST(Truth, RealMiasInfoFile) {
    const std::string path = std::string(DK_SHARED_DATA) + "/mias/Info.txt";
    if (!fs::exists(path)) GTEST_SKIP() << "no " << path << " (the MIAS films are not beside the project)";
    const TruthSet t = ReadTruth(path);
    EXPECT_EQ(t.format, "mias");
    EXPECT_EQ(t.ImageCount(), 322u);
    const auto l = t.For("mdb209", 1024);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].region->EnclosingDisc().y, 1023 - 503);
    EXPECT_EQ(l[0].lesion->label, "CALC");
    EXPECT_TRUE(t.For("mdb003", 1024).empty());
    int unlocalised = 0;
    for (const auto& [key, lesions] : t.Images())
        for (const auto& les : lesions) unlocalised += les.region == nullptr;
    EXPECT_EQ(unlocalised, 4);  // mdb059, mdb216, mdb233, mdb245
}

} // namespace

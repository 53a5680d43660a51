// Slide rasterization: a generated slide of filled, outlined and rotated preset shapes with a
// gradient background, and preset geometry evaluation over every preset shape.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <png.h>

#include "raster/geometry.h"
#include "raster/render_slide.h"
#include "support/slide_deck.h"
#include "support/zip_builder.h"

namespace {

using namespace quarn;

// The namespace declarations for presentation parts, pasted into each root element built below.
constexpr const char* kNs = test_support::kPresentationNs;

// A 16:9 deck of one slide: `slide` is the slide part, drawn over an empty layout and a master that
// maps text to dk1, with `theme_elements` in its theme.
container::OoxmlContainer deck(const std::string& slide, const std::string& theme_elements) {
  // Starts from the helper's one-slide parts and overwrites four of them. In a std::map, a part
  // that is set twice keeps only its later text.
  std::map<std::string, std::string> parts = test_support::one_slide_deck("");
  // 12192000 × 6858000 is a 16:9 size, since 6858000 × 16 / 9 = 12192000.
  parts["ppt/presentation.xml"] =
      std::string("<p:presentation ") + kNs + "><p:sldSz cx=\"12192000\" cy=\"6858000\"/></p:presentation>";
  parts["ppt/slides/slide1.xml"] = slide;
  // The master maps tx1 to dk1, so text takes the theme's dk1, and only the text slide's theme
  // defines dk1.
  parts["ppt/slideMasters/slideMaster1.xml"] =
      std::string("<p:sldMaster ") + kNs + "><p:cSld><p:spTree/></p:cSld><p:clrMap tx1=\"dk1\"/></p:sldMaster>";
  parts["ppt/theme/theme1.xml"] = "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements>" +
                                  theme_elements + "</a:themeElements></a:theme>";
  // std::map iterates in key order, so the zip entries are written sorted by part name.
  std::vector<std::pair<std::string, std::string>> entries(parts.begin(), parts.end());
  // The open is dereferenced without a check, so the generated parts have to form a package that
  // opens.
  return std::move(*container::OoxmlContainer::from_bytes(test_support::make_zip(entries)));
}

// The deck's one slide.
raster::SlideSource first_slide(const container::OoxmlContainer& package) {
  // A single relationship id. The resolver ignores the id it receives and always answers
  // slides/slide1.xml.
  static const std::vector<std::string> ids = {"rId1"};
  return {package, ids, [](std::string_view) -> std::optional<std::string_view> { return "slides/slide1.xml"; }};
}

// Returns options at the given dpi with system_fonts turned off. BM_RenderTextSlide then adds its
// own font_dirs.
raster::SlideRasterOptions options_at(float dpi) {
  raster::SlideRasterOptions options;
  options.dpi = dpi;
  options.system_fonts = false;
  return options;
}

// 120 shapes cycling through presets, fills, outlines, dashes and rotations on a 16:9 slide.
const container::OoxmlContainer& package() {
  static const container::OoxmlContainer pkg = [] {
    const char* presets[] = {"rect", "ellipse", "roundRect", "rightArrow", "star5", "can", "cloud", "heart",
                             "hexagon", "wave", "gear6", "donut"};
    std::string shapes;
    for (int i = 0; i < 120; ++i) {
      // Shapes sit in twelve columns 1,000,000 apart and ten rows 680,000 apart; shape 25, for
      // example, sits at x 1,000,000, y 1,360,000.
      const long x = (i % 12) * 1000000, y = (i / 12) * 680000;
      // Every third shape gets a gradient from red to accent1 darkened by lumMod 75000, and the
      // rest get solid accent1. Because 3 and 4 both divide 12, each preset gets the same fill and
      // dash at all ten of its uses; rect (i % 12 == 0), for example, is always a dashed gradient.
      std::string fill = i % 3 == 0
                             ? "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs><a:gs pos=\"100000\">"
                               "<a:schemeClr val=\"accent1\"><a:lumMod val=\"75000\"/></a:schemeClr></a:gs></a:gsLst>"
                               "<a:lin ang=\"2700000\"/></a:gradFill>"
                             : "<a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill>";
      // Every shape gets a 19050-wide dark outline, and every fourth shape's outline is dashed.
      std::string line = "<a:ln w=\"19050\"><a:solidFill><a:srgbClr val=\"202020\"/></a:solidFill>" +
                         std::string(i % 4 == 0 ? "<a:prstDash val=\"dash\"/>" : "") + "</a:ln>";
      // rot is in 60000ths of a degree, so each shape turns 10 degrees more than the one before;
      // shape 36 reaches 21,600,000, which is a full turn. Shape ids start at 2.
      shapes += "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(i + 2) +
                "\" name=\"s\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm rot=\"" + std::to_string(i * 600000) +
                "\"><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                "\"/><a:ext cx=\"900000\" cy=\"600000\"/></a:xfrm><a:prstGeom prst=\"" + presets[i % 12] +
                "\"><a:avLst/></a:prstGeom>" + fill + line + "</p:spPr></p:sp>";
    }
    // The slide gets a white-to-pale gradient background at ang 5400000, which is 90 degrees. Its
    // theme defines only accent1.
    return deck(std::string("<p:sld ") + kNs +
                    "><p:cSld><p:bg><p:bgPr><a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FFFFFF\"/></a:gs><a:gs "
                    "pos=\"100000\"><a:srgbClr val=\"DDDDEE\"/></a:gs></a:gsLst><a:lin ang=\"5400000\"/></a:gradFill></p:bgPr>"
                    "</p:bg><p:spTree>" + shapes + "</p:spTree></p:cSld></p:sld>",
                "<a:clrScheme name=\"x\"><a:accent1><a:srgbClr val=\"4472C4\"/></a:accent1></a:clrScheme>");
  }();
  return pkg;
}

void BM_RenderGeneratedSlide(benchmark::State& state) {
  // The source and options are built once, so only render_slide is timed, once for each dpi
  // argument.
  const raster::SlideSource source = first_slide(package());
  const raster::SlideRasterOptions options = options_at(static_cast<float>(state.range(0)));
  std::uint64_t pixels = 0;
  for (auto _ : state) {
    auto slide = raster::render_slide(source, 0, options);
    if (!slide) {
      state.SkipWithError("render failed");
      break;
    }
    // The width is widened to 64 bits before multiplying, and pixels is summed over all
    // iterations. Because it is a kIsRate counter, it is divided by elapsed time to give pixels
    // per second.
    pixels += std::uint64_t{slide->width} * slide->height;
    benchmark::DoNotOptimize(slide->pixels.data());
  }
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderGeneratedSlide)->Arg(96)->Arg(150)->Unit(benchmark::kMillisecond);

// What quarn_render_section does for one slide: the raster and its PNG encoding.
void BM_RenderGeneratedSlideToPng(benchmark::State& state) {
  const raster::SlideSource source = first_slide(package());
  const raster::SlideRasterOptions options = options_at(static_cast<float>(state.range(0)));
  std::uint64_t png_bytes = 0;
  for (auto _ : state) {
    auto slide = raster::render_slide(source, 0, options);
    if (!slide) {
      state.SkipWithError("render failed");
      break;
    }
    // The encoding is timed together with the render, and png_bytes sums the encoded sizes.
    const std::vector<std::uint8_t> png = slide->to_png();
    png_bytes += png.size();
    benchmark::DoNotOptimize(png.data());
  }
  // kAvgIterations divides the sum by the number of iterations, which gives bytes per image.
  state.counters["png_bytes"] =
      benchmark::Counter(static_cast<double>(png_bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RenderGeneratedSlideToPng)->Arg(150)->Unit(benchmark::kMillisecond);

// The same slide image with the PNG encoded on libpng's defaults (every row filter tried, level
// 6), as slide images once were: the ratio to BM_RenderGeneratedSlideToPng, and of the two
// png_bytes counters, taken in one run, is what the chosen filter and level save and cost.
void append_png(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// There is nothing to flush, since the output goes straight into memory.
void flush_png(png_structp) {}

void BM_RenderGeneratedSlideToDefaultPng(benchmark::State& state) {
  const raster::SlideSource source = first_slide(package());
  const raster::SlideRasterOptions options = options_at(static_cast<float>(state.range(0)));
  std::uint64_t png_bytes = 0;
  for (auto _ : state) {
    auto slide = raster::render_slide(source, 0, options);
    if (!slide) {
      state.SkipWithError("render failed");
      break;
    }
    std::vector<std::uint8_t> out;
    // Reserves a quarter of the raw RGBA size plus 1024 bytes; a 2000 × 1125 raster of 9,000,000
    // bytes, for example, reserves 2,251,024. The vector still grows if the PNG turns out larger.
    out.reserve(slide->pixels.size() / 4 + 1024);
    // A fresh write struct is created for each image and destroyed, together with its info struct,
    // at the end of the iteration.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append_png, flush_png);
    // The image is 8-bit RGBA and not interlaced. No filter or compression level is set, so
    // libpng's own defaults apply.
    png_set_IHDR(png, info, slide->width, slide->height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Writes the sRGB chunk with perceptual intent.
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < slide->height; ++y) {
      // Each row starts width × 4 bytes after the previous one, and y is widened to size_t before
      // the multiplication.
      png_write_row(png, slide->pixels.data() + std::size_t{y} * slide->width * 4);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    png_bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["png_bytes"] =
      benchmark::Counter(static_cast<double>(png_bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RenderGeneratedSlideToDefaultPng)->Arg(150)->Unit(benchmark::kMillisecond);

// The PNG encoding alone of a 150 dpi 16:9 slide raster.
void BM_EncodeSlidePng(benchmark::State& state) {
  const raster::SlideSource source = first_slide(package());
  const raster::SlideRasterOptions options = options_at(150);
  // The slide is rendered once, before the loop. On failure the function returns, because no loop
  // has started yet.
  auto slide = raster::render_slide(source, 0, options);
  if (!slide) {
    state.SkipWithError("render failed");
    return;
  }
  // Only to_png runs inside the loop.
  for (auto _ : state) {
    const std::vector<std::uint8_t> png = slide->to_png();
    benchmark::DoNotOptimize(png.data());
  }
}
BENCHMARK(BM_EncodeSlidePng)->Unit(benchmark::kMillisecond);

// The same raster encoded the way to_png once did: compressed a first time only to learn the size,
// then again into a buffer of that size. The ratio to BM_EncodeSlidePng, taken in one run, is what
// encoding once saves.
void BM_EncodeSlidePngSizedFirst(benchmark::State& state) {
  const raster::SlideSource source = first_slide(package());
  const raster::SlideRasterOptions options = options_at(150);
  auto slide = raster::render_slide(source, 0, options);
  if (!slide) {
    state.SkipWithError("render failed");
    return;
  }
  for (auto _ : state) {
    // This uses libpng's simplified API. The structure is zeroed so that any member not set below
    // starts at zero.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = slide->width;
    image.height = slide->height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call passes a null buffer, so it only stores the needed size in size. A row stride
    // of 0 leaves libpng to work the stride out from the width and format.
    png_image_write_to_memory(&image, nullptr, &size, 0, slide->pixels.data(), 0, nullptr);
    std::vector<std::uint8_t> out(size);
    // The second call compresses the whole image again, this time into the buffer sized from the
    // first call.
    png_image_write_to_memory(&image, out.data(), &size, 0, slide->pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_EncodeSlidePngSizedFirst)->Unit(benchmark::kMillisecond);

// A text-heavy slide: a title and four boxes of bulleted, numbered, bold, italic and coloured
// paragraphs that wrap, about 2400 characters in all, set in the Liberation fonts.
const container::OoxmlContainer& text_package() {
  static const container::OoxmlContainer pkg = [] {
    const std::string words =
        "Quarterly results show steady growth across every region, with new customers in the north and "
        "renewals above plan in the south; costs stayed flat while the team shipped two releases.";
    std::string shapes =
        "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"t\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off "
        "x=\"457200\" y=\"200000\"/><a:ext cx=\"11277600\" cy=\"900000\"/></a:xfrm></p:spPr><p:txBody><a:bodyPr "
        "anchor=\"ctr\"/><a:p><a:pPr algn=\"ctr\"/><a:r><a:rPr sz=\"4000\" b=\"1\"/><a:t>Results of the year in "
        "four parts</a:t></a:r></a:p></p:txBody></p:sp>";
    for (int box = 0; box < 4; ++box) {
      // The boxes sit in two columns and two rows; box 3, for example, is at x 6,172,200, y
      // 3,900,000.
      const long x = 457200 + (box % 2) * 5715000, y = 1200000 + (box / 2) * 2700000;
      std::string paragraphs;
      for (int p = 0; p < 4; ++p) {
        // Even-numbered boxes use a bullet character set in Liberation Sans, and odd-numbered
        // boxes number their paragraphs.
        const std::string bullet = box % 2 == 0 ? "<a:buFont typeface=\"Liberation Sans\"/><a:buChar char=\"&#8226;\"/>"
                                                : "<a:buAutoNum type=\"arabicPeriod\"/>";
        // marL 342900 with indent -342900 hangs the first line back by the full margin, which
        // leaves room for the bullet or number. lvl alternates between 0 and 1. Each paragraph is
        // a bold label followed by an italic, coloured run of the long sentence, which has to
        // wrap.
        paragraphs += "<a:p><a:pPr marL=\"342900\" indent=\"-342900\" lvl=\"" + std::to_string(p % 2) + "\">" +
                      bullet + "</a:pPr><a:r><a:rPr sz=\"1400\" b=\"1\"/><a:t>Part " + std::to_string(p + 1) +
                      ": </a:t></a:r><a:r><a:rPr sz=\"1400\" i=\"1\"><a:solidFill><a:srgbClr val=\"1F4E79\"/>"
                      "</a:solidFill></a:rPr><a:t>" + words + "</a:t></a:r></a:p>";
      }
      // The box ids run from 3 to 6, after the title's id 2.
      shapes += "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(box + 3) +
                "\" name=\"b\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"" + std::to_string(x) +
                "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"5486400\" cy=\"2600000\"/></a:xfrm></p:spPr><p:txBody>"
                "<a:bodyPr/>" + paragraphs + "</p:txBody></p:sp>";
    }
    // The theme supplies a black dk1 for the master's tx1 mapping and Liberation Sans as both the
    // major and the minor font.
    return deck(test_support::slide_xml(shapes),
                "<a:clrScheme name=\"x\"><a:dk1><a:srgbClr val=\"000000\"/></a:dk1></a:clrScheme><a:fontScheme "
                "name=\"f\"><a:majorFont><a:latin typeface=\"Liberation Sans\"/></a:majorFont><a:minorFont><a:latin "
                "typeface=\"Liberation Sans\"/></a:minorFont></a:fontScheme>");
  }();
  return pkg;
}

void BM_RenderTextSlide(benchmark::State& state) {
  const raster::SlideSource source = first_slide(text_package());
  raster::SlideRasterOptions options = options_at(static_cast<float>(state.range(0)));
  // Fonts come only from this directory, so the benchmark needs the Liberation fonts to be
  // installed there.
  options.font_dirs = {"/usr/share/fonts/truetype/liberation2"};
  for (auto _ : state) {
    auto slide = raster::render_slide(source, 0, options);
    // Any run counted in gaps.text_runs is treated as a failure, so the timings reported only
    // cover slides whose text was fully drawn.
    if (!slide || slide->gaps.text_runs != 0) {
      state.SkipWithError("render failed or text not drawn");
      break;
    }
    benchmark::DoNotOptimize(slide->pixels.data());
  }
}
// Runs five repetitions and reports only their aggregates.
BENCHMARK(BM_RenderTextSlide)->Arg(150)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_EvaluateEveryPreset(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& shape : raster::geometry::preset_shapes()) {
      // Each preset is evaluated at 914400 × 685800, with {} passed as the second argument.
      auto g = raster::geometry::evaluate(shape, {}, 914400, 685800);
      benchmark::DoNotOptimize(g.paths.data());
    }
  }
  // Each item is one preset evaluation, so the count is the number of iterations times the number
  // of presets.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(raster::geometry::preset_shapes().size()));
}
BENCHMARK(BM_EvaluateEveryPreset);

}  // namespace

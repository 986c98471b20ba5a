// Unit tests of the information window's layout for a given inner size.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "common/bundle_window.h"
#include "infowindow/info_window.h"

// Beside WidgetPlace, where the comparisons find them.
static bool operator==(const WidgetPlace& a, const WidgetPlace& b) {
  return a.widget == b.widget && a.x == b.x && a.y == b.y && a.width == b.width &&
         a.height == b.height;
}

static void PrintTo(const WidgetPlace& p, std::ostream* out) {
  *out << "{" << p.widget << ": " << p.x << ", " << p.y << ", " << p.width << ", " << p.height
       << "}";
}

namespace {

TEST(InfoWindowPlaces, FollowTheInnerSize) {
  struct Case {
    int width, height, button_width;
    std::vector<WidgetPlace> places;
  };
  const std::vector<Case> cases = {
      // The opening size gives the places the widgets were created at.
      {900,
       400,
       130,
       {{TextPanel, 10, 90, 880, 300},
        {WebsiteButton, 760, 15, 130, 30},
        {EmailButton, 760, 55, 130, 30},
        {InfoLine, 10, 15, 720, 70},
        {ReadmeEditor, 10, 10, 860, 255},
        {LicenseEditor, 10, 10, 860, 255},
        {EulaEditor, 10, 10, 860, 255},
        {CreditsEditor, 10, 10, 860, 255}}},
      {400,
       300,
       130,
       {{TextPanel, 10, 90, 380, 200},
        {WebsiteButton, 260, 15, 130, 30},
        {EmailButton, 260, 55, 130, 30},
        {InfoLine, 10, 15, 220, 70},
        {ReadmeEditor, 10, 10, 360, 155},
        {LicenseEditor, 10, 10, 360, 155},
        {EulaEditor, 10, 10, 360, 155},
        {CreditsEditor, 10, 10, 360, 155}}},
      // Too low for the editors: their computed height is handed on, below zero, and the
      // layer keeps their last size.
      {900,
       120,
       130,
       {{TextPanel, 10, 90, 880, 20},
        {WebsiteButton, 760, 15, 130, 30},
        {EmailButton, 760, 55, 130, 30},
        {InfoLine, 10, 15, 720, 70},
        {ReadmeEditor, 10, 10, 860, -25},
        {LicenseEditor, 10, 10, 860, -25},
        {EulaEditor, 10, 10, 860, -25},
        {CreditsEditor, 10, 10, 860, -25}}},
      {30,
       30,
       130,
       {{TextPanel, 10, 90, 10, -70},
        {WebsiteButton, -110, 15, 130, 30},
        {EmailButton, -110, 55, 130, 30},
        {InfoLine, 10, 15, -150, 70},
        {ReadmeEditor, 10, 10, -10, -115},
        {LicenseEditor, 10, 10, -10, -115},
        {EulaEditor, 10, 10, -10, -115},
        {CreditsEditor, 10, 10, -10, -115}}},
      // Captions that need more than 130 pixels widen the buttons to the left; the header
      // still ends 30 pixels before them.
      {900,
       400,
       187,
       {{TextPanel, 10, 90, 880, 300},
        {WebsiteButton, 703, 15, 187, 30},
        {EmailButton, 703, 55, 187, 30},
        {InfoLine, 10, 15, 663, 70},
        {ReadmeEditor, 10, 10, 860, 255},
        {LicenseEditor, 10, 10, 860, 255},
        {EulaEditor, 10, 10, 860, 255},
        {CreditsEditor, 10, 10, 860, 255}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InfoWindowPlaces(c.width, c.height, c.button_width), c.places)
        << c.width << " x " << c.height << ", buttons " << c.button_width;
  }
}

}  // namespace

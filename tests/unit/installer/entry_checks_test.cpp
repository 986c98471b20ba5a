// Unit tests of the decision whether an archive's listed entries may be unpacked as root.
#include "installer/entry_checks.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/catalogue.h"

namespace {

void ChooseEnglish() {
  Language = u"en";
  ChooseMessages();
}

ListedEntry E(char kind, const char16_t* name, const char16_t* target = u"") {
  ListedEntry entry;
  entry.kind = kind;
  entry.name = name;
  entry.target = target;
  return entry;
}

std::vector<ListedEntry> Bundle(std::vector<ListedEntry> extra) {
  std::vector<ListedEntry> entries = {E('d', u"N.apx/"), E('-', u"N.apx/launch.sh")};
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

TEST(EntryChecks, AcceptsWhatStaysInsideTheBundle) {
  ChooseEnglish();
  const std::vector<std::vector<ListedEntry>> accepted = {
      Bundle({}),
      {E('-', u"N.apx/launch.sh")},  // no folder entry: tar makes it
      Bundle({E('d', u"N.apx/lib/"), E('-', u"N.apx/lib/libx.so.1"),
              E('l', u"N.apx/lib/libx.so", u"libx.so.1")}),
      Bundle({E('l', u"N.apx/out", u"/etc/passwd"), E('l', u"N.apx/up", u"../../etc")}),
      Bundle({E('h', u"N.apx/copy", u"N.apx/launch.sh"), E('p', u"N.apx/fifo")}),
      Bundle({E('-', u"N.apx/a\nb"), E('-', u"N.apx/ lead"), E('-', u"N.apx/...")}),
      Bundle({E('-', u"N.apx/tar: oops"), E('d', u"N.apx/d/"), E('d', u"N.apx/d/")}),
      // A hard link to a link is a link itself, but nothing lies below it.
      Bundle({E('d', u"N.apx/sub/"), E('l', u"N.apx/l", u"sub"), E('h', u"N.apx/h", u"N.apx/l"),
              E('-', u"N.apx/sub/x")}),
      // A ring of hard links that reaches no link ends the walk.
      Bundle({E('l', u"N.apx/l", u"sub"), E('h', u"N.apx/a", u"N.apx/b"),
              E('h', u"N.apx/b", u"N.apx/a"), E('-', u"N.apx/a2/x")}),
  };
  for (const auto& entries : accepted) {
    EXPECT_EQ(CheckArchiveEntries(entries, u"N.apx"), u"") << plat::to_utf8(entries.back().name);
  }
}

struct Refused {
  std::vector<ListedEntry> entries;
  const char16_t* message;
};

TEST(EntryChecks, RefusesWhatCouldLeaveTheBundleAndSaysWhy) {
  ChooseEnglish();
  const char16_t* kParts = u"has an empty, \".\" or \"..\" part.";
  const Refused refused[] = {
      {Bundle({E('-', u"/etc/cron.d/job")}), u"\rThe name \"/etc/cron.d/job\" is absolute."},
      {Bundle({E('-', u"N.apx//home/x/keep")}), kParts},
      {Bundle({E('-', u"N.apx/./x")}), kParts},
      {Bundle({E('-', u"N.apx/../other.apx/x")}), kParts},
      {Bundle({E('-', u"N.apx/x/")}), kParts},  // only a folder may end in "/"
      {Bundle({E('d', u"N.apx/x//")}), kParts},
      {Bundle({E('-', u"other.apx/x")}), u"lies outside the folder \"N.apx\"."},
      {Bundle({E('-', u"evil")}), u"lies outside the folder \"N.apx\"."},
      {Bundle({E('-', u"./N.apx/x")}), kParts},
      {Bundle({E('-', u"N.apxx/x")}), u"lies outside the folder \"N.apx\"."},
      {Bundle({E('-', u"")}), u"\rThe name \"\" is empty."},
      {{E('l', u"N.apx", u"/app/other.apx"), E('-', u"N.apx/launch.sh")},
       u"\"N.apx\" is the bundle folder but no folder."},
      {{E('-', u"N.apx/launch.sh"), E('l', u"N.apx", u"/app/other.apx")},
       u"\rThe name \"N.apx/launch.sh\" lies below the symbolic link \"N.apx\"."},
      {{E('-', u"N.apx")}, u"\"N.apx\" is the bundle folder but no folder."},
      {Bundle({E('l', u"N.apx/lib", u"/home/victim"), E('-', u"N.apx/lib/passwd")}),
       u"lies below the symbolic link \"N.apx/lib\"."},
      // The link after what lies below it: tar would have made it first in no order.
      {Bundle({E('-', u"N.apx/lib/deep/x"), E('l', u"N.apx/lib", u"/")}),
       u"lies below the symbolic link \"N.apx/lib\"."},
      {Bundle({E('d', u"N.apx/lib/"), E('l', u"N.apx/lib", u"/etc")}),
       u"is stored as a symbolic link as well."},
      {Bundle({E('h', u"N.apx/stolen", u"N.apx//app/other.apx/secret")}),
       u"\rThe entry \"N.apx/stolen\" is a hard link to \"N.apx//app/other.apx/secret\"."
       u"\rThe name \"N.apx//app/other.apx/secret\" has an empty"},
      {Bundle({E('h', u"N.apx/stolen", u"/etc/shadow")}),
       u"is a hard link to \"/etc/shadow\".\rThe name \"/etc/shadow\" is absolute."},
      {Bundle({E('h', u"N.apx/stolen", u"other.apx/secret")}),
       u".\rThe name \"other.apx/secret\" lies outside the folder \"N.apx\"."},
      {Bundle({E('l', u"N.apx/lib", u"/etc"), E('h', u"N.apx/stolen", u"N.apx/lib/shadow")}),
       u".\rThe name \"N.apx/lib/shadow\" lies below the symbolic link \"N.apx/lib\"."},
      // A hard link to a link is followed as the link would be; so is a chain of them, in
      // whatever order the archive lists it.
      {Bundle({E('d', u"N.apx/sub/"), E('l', u"N.apx/l", u"sub"), E('h', u"N.apx/h", u"N.apx/l"),
               E('-', u"N.apx/h/x")}),
       u"\"N.apx/h/x\" lies below the symbolic link \"N.apx/h\"."},
      {Bundle({E('-', u"N.apx/h3/deep/x"), E('h', u"N.apx/h3", u"N.apx/h2"),
               E('h', u"N.apx/h2", u"N.apx/h"), E('h', u"N.apx/h", u"N.apx/l"),
               E('l', u"N.apx/l", u"/etc")}),
       u"\"N.apx/h3/deep/x\" lies below the symbolic link \"N.apx/h3\"."},
      {Bundle({E('l', u"N.apx/l", u"/etc"), E('h', u"N.apx/h", u"N.apx/l"),
               E('h', u"N.apx/stolen", u"N.apx/h/shadow")}),
       u".\rThe name \"N.apx/h/shadow\" lies below the symbolic link \"N.apx/h\"."},
      {Bundle({E('l', u"N.apx/l", u"/etc"), E('h', u"N.apx/h", u"N.apx/l"), E('d', u"N.apx/h/")}),
       u"\"N.apx/h/\" is stored as a symbolic link as well."},
      {Bundle({E('c', u"N.apx/null")}), u"\"N.apx/null\" is a device node."},
      {Bundle({E('b', u"N.apx/disk")}), u"\"N.apx/disk\" is a device node."},
      {Bundle({E('V', u"label")}), u"is of a kind that is not installed."},
  };
  for (const Refused& r : refused) {
    const Text message = CheckArchiveEntries(r.entries, u"N.apx");
    EXPECT_EQ(message.rfind(u"The archive cannot be installed:\r", 0), 0u)
        << plat::to_utf8(message);
    EXPECT_NE(message.find(r.message), Text::npos)
        << plat::to_utf8(message) << " / expected " << plat::to_utf8(r.message);
  }
}

TEST(EntryChecks, TheRefusalSpeaksTheChosenLanguageAndShowsNamesAsTheyAre) {
  Language = u"de";
  ChooseMessages();
  const Text message = CheckArchiveEntries(Bundle({E('h', u"N.apx/%2 x", u"/etc/%1")}), u"N.apx");
  ChooseEnglish();
  EXPECT_EQ(message,
            u"Das Archiv kann nicht installiert werden:\r"
            u"Der Eintrag „N.apx/%2 x“ ist eine harte Verknüpfung auf „/etc/%1“.\r"
            u"Der Name „/etc/%1“ ist absolut.");
}

TEST(EntryChecks, MemberOccurrencesCountWhatTarWouldTakeForTheName) {
  const std::vector<ListedEntry> entries = {E('d', u"N.apx/"),        E('-', u"N.apx/README"),
                                            E('-', u"N.apx/README"),  E('-', u"N.apx/README_DE"),
                                            E('d', u"N.apx/docs/"),   E('-', u"N.apx/docs/x"),
                                            E('-', u"N.apx/info.xml")};
  EXPECT_EQ(MemberOccurrences(entries, u"N.apx/README"), 2);
  EXPECT_EQ(MemberOccurrences(entries, u"N.apx/README_DE"), 1);
  EXPECT_EQ(MemberOccurrences(entries, u"N.apx/docs"), 2);
  EXPECT_EQ(MemberOccurrences(entries, u"N.apx/info.xml"), 1);
  EXPECT_EQ(MemberOccurrences(entries, u"N.apx/icon.png"), 0);
}

TEST(EntryChecks, AListingLineNotUnderstoodRefusesTheWholeArchive) {
  ChooseEnglish();
  const std::vector<ListedEntry> fine = Bundle({});
  const std::vector<ListedEntry> outside = Bundle({E('-', u"other.apx/x")});
  EXPECT_EQ(ListingRefusal(fine, u"", u"N.apx"), u"");
  EXPECT_EQ(ListingRefusal(outside, u"", u"N.apx"), CheckArchiveEntries(outside, u"N.apx"));
  EXPECT_NE(ListingRefusal(outside, u"", u"N.apx"), u"");
  const Text refusal = ListingRefusal(fine, u"?rw-r--r-- 0/0 0 x \"N.apx/odd", u"N.apx");
  EXPECT_EQ(refusal,
            u"The archive cannot be installed:\rA line of the archive's listing is not understood: "
            u"?rw-r--r-- 0/0 0 x \"N.apx/odd");
  // The unreadable line is named even when the entries would be refused for another reason.
  EXPECT_EQ(ListingRefusal(outside, u"bad line", u"N.apx").find(u"bad line") != Text::npos, true);
}

}  // namespace

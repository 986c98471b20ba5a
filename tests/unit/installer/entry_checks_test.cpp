// Unit tests of the decision whether an archive's listed entries may be unpacked as root.
#include "installer/entry_checks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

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
  const char16_t* kParts = u"has an empty, \".\" or \"..\" part in its name.";
  const Refused refused[] = {
      {Bundle({E('-', u"/etc/cron.d/job")}), u"\"/etc/cron.d/job\" has an absolute name."},
      {Bundle({E('-', u"N.apx//home/x/keep")}), kParts},
      {Bundle({E('-', u"N.apx/./x")}), kParts},
      {Bundle({E('-', u"N.apx/../other.apx/x")}), kParts},
      {Bundle({E('-', u"N.apx/x/")}), kParts},  // only a folder may end in "/"
      {Bundle({E('d', u"N.apx/x//")}), kParts},
      {Bundle({E('-', u"other.apx/x")}), u"lies outside the folder \"N.apx\"."},
      {Bundle({E('-', u"evil")}), u"lies outside the folder \"N.apx\"."},
      {Bundle({E('-', u"./N.apx/x")}), kParts},
      {Bundle({E('-', u"N.apxx/x")}), u"lies outside the folder \"N.apx\"."},
      {Bundle({E('-', u"")}), u"has an empty name."},
      {{E('l', u"N.apx", u"/app/other.apx"), E('-', u"N.apx/launch.sh")},
       u"\"N.apx\" is the bundle folder but no folder."},
      {{E('-', u"N.apx/launch.sh"), E('l', u"N.apx", u"/app/other.apx")},
       u"\"N.apx/launch.sh\" lies below the symbolic link \"N.apx\"."},
      {{E('-', u"N.apx")}, u"\"N.apx\" is the bundle folder but no folder."},
      {Bundle({E('l', u"N.apx/lib", u"/home/victim"), E('-', u"N.apx/lib/passwd")}),
       u"lies below the symbolic link \"N.apx/lib\"."},
      // The link after what lies below it: tar would have made it first in no order.
      {Bundle({E('-', u"N.apx/lib/deep/x"), E('l', u"N.apx/lib", u"/")}),
       u"lies below the symbolic link \"N.apx/lib\"."},
      {Bundle({E('d', u"N.apx/lib/"), E('l', u"N.apx/lib", u"/etc")}),
       u"is stored as a symbolic link as well."},
      {Bundle({E('h', u"N.apx/stolen", u"N.apx//app/other.apx/secret")}),
       u"is a hard link to \"N.apx//app/other.apx/secret\", which has an empty"},
      {Bundle({E('h', u"N.apx/stolen", u"/etc/shadow")}),
       u"is a hard link to \"/etc/shadow\", which has an absolute name."},
      {Bundle({E('h', u"N.apx/stolen", u"other.apx/secret")}),
       u"which lies outside the folder \"N.apx\"."},
      {Bundle({E('l', u"N.apx/lib", u"/etc"), E('h', u"N.apx/stolen", u"N.apx/lib/shadow")}),
       u"which lies below the symbolic link \"N.apx/lib\"."},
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
       u"which lies below the symbolic link \"N.apx/h\"."},
      {Bundle({E('l', u"N.apx/l", u"/etc"), E('h', u"N.apx/h", u"N.apx/l"), E('d', u"N.apx/h/")}),
       u"\"N.apx/h/\" is stored as a symbolic link as well."},
      {Bundle({E('c', u"N.apx/null")}), u"\"N.apx/null\" is a device node."},
      {Bundle({E('b', u"N.apx/disk")}), u"\"N.apx/disk\" is a device node."},
      {Bundle({E('V', u"label")}), u"is of a kind that is not installed."},
  };
  for (const Refused& r : refused) {
    const Text message = CheckArchiveEntries(r.entries, u"N.apx");
    EXPECT_EQ(message.rfind(u"The archive cannot be installed: the entry ", 0), 0u)
        << plat::to_utf8(message);
    EXPECT_NE(message.find(r.message), Text::npos)
        << plat::to_utf8(message) << " / expected " << plat::to_utf8(r.message);
  }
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
  const std::vector<ListedEntry> fine = Bundle({});
  const std::vector<ListedEntry> outside = Bundle({E('-', u"other.apx/x")});
  EXPECT_EQ(ListingRefusal(fine, u"", u"N.apx"), u"");
  EXPECT_EQ(ListingRefusal(outside, u"", u"N.apx"), CheckArchiveEntries(outside, u"N.apx"));
  EXPECT_NE(ListingRefusal(outside, u"", u"N.apx"), u"");
  const Text refusal = ListingRefusal(fine, u"?rw-r--r-- 0/0 0 x \"N.apx/odd", u"N.apx");
  EXPECT_EQ(refusal,
            u"The archive cannot be installed: its listing holds a line that is not understood: "
            u"?rw-r--r-- 0/0 0 x \"N.apx/odd");
  // The unreadable line is named even when the entries would be refused for another reason.
  EXPECT_EQ(ListingRefusal(outside, u"bad line", u"N.apx").find(u"bad line") != Text::npos, true);
}

}  // namespace

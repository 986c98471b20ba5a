// Unit tests of the decision whether an archive's listed entries may be unpacked as root.
#include "installer/entry_checks.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/catalogue.h"
#include "platform/files.h"

namespace {

// Language is global state; resetting it and reloading the messages makes the exact English
// wording compared below hold whatever ran before.
void ChooseEnglish() {
  Language = u"en";
  ChooseMessages();
}

// target stays empty for entries that are no links.
ListedEntry E(char kind, const char16_t* name, const char16_t* target = u"") {
  ListedEntry entry;
  entry.kind = kind;
  entry.name = name;
  entry.target = target;
  return entry;
}

// Every listing starts with the bundle folder and its start script, so each case differs only by
// the extra entries.
std::vector<ListedEntry> Bundle(std::vector<ListedEntry> extra) {
  std::vector<ListedEntry> entries = {E('d', u"N.apx/"), E('-', u"N.apx/launch.sh")};
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

// An empty message means accepted. Symbolic links may point anywhere, even to "/etc/passwd", as
// long as nothing is listed below them; odd names with a newline, a leading blank or "..." pass,
// and so does a folder listed twice.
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
    // The last entry names the listing that failed.
    EXPECT_EQ(CheckArchiveEntries(entries, u"N.apx"), u"") << plat::to_utf8(entries.back().name);
  }
}

// message is a fragment that may stand anywhere in the refusal, not the whole text.
struct Refused {
  std::vector<ListedEntry> entries;
  const char16_t* message;
};

// Each reason begins with "\r" and the entry's name. A hard link is judged by its target as a name
// of its own, giving two sentences. A hard link to a symbolic link counts as that link, through
// chains in any order. Names below a link are refused whether the link comes before or after them.
// The prefix "N.apxx/" is outside the bundle, and so is "./N.apx/x", refused for its "." part.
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
    // rfind from position 0 checks that the refusal starts with this heading.
    EXPECT_EQ(message.rfind(u"The archive cannot be installed:\r", 0), 0u)
        << plat::to_utf8(message);
    EXPECT_NE(message.find(r.message), Text::npos)
        << plat::to_utf8(message) << " / expected " << plat::to_utf8(r.message);
  }
}

// Concatenates part times times; zero times gives an empty text.
Text Repeated(const Text& part, std::size_t times) {
  Text all;
  for (std::size_t k = 0; k < times; ++k) all += part;
  return all;
}

// This overload takes built texts; literals still pick the char16_t pointer overload.
ListedEntry E(char kind, const Text& name, const Text& target = Text()) {
  ListedEntry entry;
  entry.kind = kind;
  entry.name = name;
  entry.target = target;
  return entry;
}

// The system's path limit counts bytes of UTF-8, the name as it reaches the file system: an
// "é" is two, a "€" three, a byte kept from a name that was no UTF-8 one.
TEST(EntryChecks, ANameLongerThanAPathIsRefusedBeforeItsPartsAndOneAtTheLimitIsJudgedAsUsual) {
  ChooseEnglish();
  // The limit must be even so that two-byte "é" characters fill the limit minus the six bytes of
  // "N.apx/" exactly.
  const std::size_t limit = static_cast<std::size_t>(plat::file_path_limit());
  ASSERT_EQ(limit % 2, 0u);
  const Text top = u"N.apx/";  // six bytes
  // at_limit is exactly limit bytes of ASCII; over is one byte longer.
  const Text at_limit = top + Repeated(u"a", limit - 6);
  const Text over = at_limit + u"a";
  // For a limit of 4096: 4090 / 3 gives 1363 "ab/" parts, 4089 bytes, and 4090 % 3 adds one "a",
  // so 6 + 4089 + 1 = 4096.
  const Text parts = top + Repeated(u"ab/", (limit - 6) / 3) + Repeated(u"a", (limit - 6) % 3);
  ASSERT_EQ(parts.size(), limit);
  const Text long_reason = u"is longer than the " + plat::int64_to_text(limit) + u" bytes";

  // A folder's trailing slash is not counted, so a folder name of limit plus one characters still
  // passes; a hard link to a name at the limit also passes.
  const std::vector<std::vector<ListedEntry>> accepted = {
      Bundle({E('-', at_limit)}),
      Bundle({E('d', at_limit + u"/")}),  // a folder's slash is no part of the path made
      Bundle({E('-', parts)}),
      Bundle({E('-', top + Repeated(u"\u00E9", (limit - 6) / 2))}),
      Bundle({E('-', top + Repeated(u"\xDCFF", limit - 6))}),
      Bundle({E('-', at_limit), E('h', u"N.apx/h", at_limit)}),
  };
  for (const auto& entries : accepted) {
    const Text message = CheckArchiveEntries(entries, u"N.apx");
    // Failure output is cut to 300 bytes because the names run to the path limit.
    EXPECT_EQ(message, u"") << plat::to_utf8(message).substr(0, 300);
  }

  // The refusal shows a long name as its first 100 UTF-16 units and an ellipsis.
  const Text cut = over.substr(0, 100) + u"…";
  // The "€" case goes over by packing three-byte characters: for 4096, 1364 of them make 4092
  // bytes, more than the 4090 left. The length is judged before "..", an absolute name, the kind
  // or a link above. In the last case "N.apx/" and 93 "a" make 99 units and the emoji's pair would
  // take units 100 and 101, so the whole pair is dropped before the ellipsis.
  const struct {
    std::vector<ListedEntry> entries;
    Text message;
  } refused[] = {
      {Bundle({E('-', over)}), u"\rThe name \"" + cut + u"\" " + long_reason},
      {Bundle({E('d', over + u"/")}), long_reason},
      {Bundle({E('-', top + Repeated(u"\u20AC", (limit - 6) / 3 + 1))}), long_reason},
      {Bundle({E('-', top + Repeated(u"\u00E9", (limit - 6) / 2) + u"a")}), long_reason},
      // Refused for its length before its parts or its kind are looked at.
      {Bundle({E('-', u"N.apx/../" + over)}), long_reason},
      {Bundle({E('-', u"/" + over)}), long_reason},
      {Bundle({E('c', over)}), long_reason},
      {Bundle({E('l', top + u"l", u"/etc"), E('-', top + u"l/" + over)}), long_reason},
      {Bundle({E('h', top + u"h", over)}), u"\rThe entry \"N.apx/h\" is a hard link to \"" + cut +
                                               u"\".\rThe name \"" + cut + u"\" " + long_reason},
      // At the limit the name is judged part by part as any other.
      {Bundle({E('l', top + u"l", u"/etc"), E('-', top + u"l/" + at_limit.substr(8))}),
       u"lies below the symbolic link \"N.apx/l\"."},
      {Bundle({E('l', top + u"ab/ab", u"/etc"), E('-', parts)}),
       u"lies below the symbolic link \"N.apx/ab/ab\"."},
      {Bundle({E('-', top + u"./" + at_limit.substr(8))}), u"has an empty, \".\" or \"..\" part."},
      // The cut parts no pair of surrogates.
      {Bundle({E('-', top + Repeated(u"a", 93) + u"\U0001F600" + at_limit)}),
       u"\"" + top + Repeated(u"a", 93) + u"…\" " + long_reason},
  };
  for (const auto& r : refused) {
    const Text message = CheckArchiveEntries(r.entries, u"N.apx");
    EXPECT_EQ(message.rfind(u"The archive cannot be installed:\r", 0), 0u)
        << plat::to_utf8(message).substr(0, 300);
    EXPECT_NE(message.find(r.message), Text::npos)
        << plat::to_utf8(message).substr(0, 300) << " / expected "
        << plat::to_utf8(r.message).substr(0, 300);
    // Only length refusals are checked for size: a name at the path limit must not reach the
    // message whole.
    if (r.message.find(long_reason) != Text::npos) {
      EXPECT_LT(message.size(), 400u) << "the box shows only the name's beginning";
    }
  }
  // So is a listing line that was not understood.
  const Text line = u"?rw-r--r-- 0/0 0 x \"" + over;
  // The unreadable listing line is cut the same way, to 100 units and an ellipsis.
  EXPECT_EQ(ListingRefusal(Bundle({}), line, u"N.apx"),
            u"The archive cannot be installed:\rA line of the archive's listing is not "
            u"understood: " +
                line.substr(0, 100) + u"…");
}

// The German messages use their own quotes, and names holding "%1" or "%2" appear as they are, not
// replaced by another argument.
TEST(EntryChecks, TheRefusalSpeaksTheChosenLanguageAndShowsNamesAsTheyAre) {
  Language = u"de";
  ChooseMessages();
  const Text message = CheckArchiveEntries(Bundle({E('h', u"N.apx/%2 x", u"/etc/%1")}), u"N.apx");
  // English is restored before the comparison, so a failing check leaves no German messages for
  // later tests.
  ChooseEnglish();
  EXPECT_EQ(message,
            u"Das Archiv kann nicht installiert werden:\r"
            u"Der Eintrag „N.apx/%2 x“ ist eine harte Verknüpfung auf „/etc/%1“.\r"
            u"Der Name „/etc/%1“ ist absolut.");
}

// An entry counts when its name equals the member or lies below it after a "/": "N.apx/docs"
// counts the folder and "N.apx/docs/x", giving 2, while "N.apx/README" does not count
// "N.apx/README_DE".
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

// An empty line stands for a listing read whole; then the refusal is exactly what
// CheckArchiveEntries gives. A line not understood replaces any other reason, but the line appears
// in full when it is short.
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

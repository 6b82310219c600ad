#include "platform/URLComponents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavo::platform {
namespace {

using Item = URLComponents::QueryItem;
using Items = std::vector<Item>;
using Strings = std::vector<std::string>;

URLComponents parse(const std::string& text) {
  auto url = URLComponents::fromString(text);
  EXPECT_TRUE(url) << text;
  return url.value_or(URLComponents());
}

TEST(URLComponentsTest, SplitsAWebAddressIntoItsParts) {
  const auto url = parse("https://ann:s%40cret@Links.Example.com:8443/a/b%20c/?x=1&y#top%21");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.user(), "ann");
  EXPECT_EQ(url.password(), "s@cret");
  EXPECT_EQ(url.host(), "Links.Example.com");
  EXPECT_EQ(url.port(), 8443);
  EXPECT_EQ(url.path(), "/a/b c/");
  EXPECT_EQ(url.percentEncodedPath(), "/a/b%20c/");
  EXPECT_EQ(url.query(), "x=1&y");
  EXPECT_EQ(url.fragment(), "top!");
  EXPECT_EQ(url.string(), "https://ann:s%40cret@Links.Example.com:8443/a/b%20c/?x=1&y#top%21");
}

TEST(URLComponentsTest, CustomSchemesAndRelativeReferences) {
  const auto app = parse("myapp://open?ecid=abc");
  EXPECT_EQ(app.scheme(), "myapp");
  EXPECT_EQ(app.host(), "open");
  EXPECT_EQ(app.path(), "");
  EXPECT_TRUE(app.pathComponents().empty());

  const auto opaque = parse("mailto:ann@example.com");
  EXPECT_EQ(opaque.scheme(), "mailto");
  EXPECT_FALSE(opaque.host());
  EXPECT_EQ(opaque.path(), "ann@example.com");

  const auto relative = parse("a/b?c");
  EXPECT_FALSE(relative.scheme());
  EXPECT_FALSE(relative.host());
  EXPECT_EQ(relative.pathComponents(), (Strings{"a", "b"}));

  const auto ipv6 = parse("http://[::1]:80/");
  EXPECT_EQ(ipv6.host(), "::1");
  EXPECT_EQ(ipv6.percentEncodedHost(), "[::1]");
  EXPECT_EQ(ipv6.port(), 80);

  // "host:" has an empty port, which is no port at all.
  EXPECT_FALSE(parse("http://h:/").port());
  EXPECT_EQ(parse("").path(), "");
}

TEST(URLComponentsTest, QueryItemsKeepOrderDuplicatesAndItemsWithoutValues) {
  EXPECT_EQ(parse("x://h/?rt=true&aw=24&flag&ecid=a%26b&ecid=second&e=").queryItems(),
            (Items{{"rt", "true"}, {"aw", "24"}, {"flag", std::nullopt}, {"ecid", "a&b"}, {"ecid", "second"},
                   {"e", ""}}));
  // Only the first "=" splits; "+" is not a space.
  EXPECT_EQ(parse("x://h?k=a=b+c").queryItems(), (Items{{"k", "a=b+c"}}));
  EXPECT_EQ(parse("x://h?a&&b").queryItems(), (Items{{"a", std::nullopt}, {"", std::nullopt}, {"b", std::nullopt}}));
  EXPECT_EQ(parse("x://h?").queryItems(), Items{});
  EXPECT_FALSE(parse("x://h").queryItems());
  // A "?" in the fragment is not a query.
  EXPECT_FALSE(parse("x://h#a?b=c").queryItems());
  EXPECT_EQ(parse("x://h?q=tag%5Blevel%5D,tag%5Bcity%5D").queryItems(), (Items{{"q", "tag[level],tag[city]"}}));
}

TEST(URLComponentsTest, PathComponentsAreDecodedAfterSplitting) {
  EXPECT_EQ(parse("https://s.example/~abc").pathComponents(), (Strings{"/", "~abc"}));
  EXPECT_EQ(parse("https://s.example/a//b/").pathComponents(), (Strings{"/", "a", "b"}));
  EXPECT_EQ(parse("https://s.example/a%2Fb").pathComponents(), (Strings{"/", "a/b"}));
  EXPECT_EQ(parse("https://s.example/").pathComponents(), (Strings{"/"}));
  EXPECT_EQ(parse("https://s.example/x/%7Eabc").lastPathComponent(), "~abc");
  EXPECT_FALSE(parse("https://s.example").lastPathComponent());
}

TEST(URLComponentsTest, MalformedTextDoesNotParse) {
  for (const char* bad : {"http://exa mple.com/", "http://h/a b", "http://h/%zz", "http://h/%4", "http://h?q=%",
                          "http://h:80x/", "http://h:99999999999/", "http://[::1/", "http://[::1]x/", "1ab:c",
                          "http://h/\xc3\xa9", "http://h/<b>", "http://h/#a#b", "http://h/\"q\"", "x://h?a=b|c"})
    EXPECT_FALSE(URLComponents::fromString(bad)) << bad;
}

TEST(URLComponentsTest, PercentDecodingRejectsMalformedEscapes) {
  EXPECT_EQ(URLComponents::percentDecode("%41%62c%2f"), "Abc/");
  EXPECT_EQ(URLComponents::percentDecode("%E2%82%AC"), "\xe2\x82\xac");
  EXPECT_FALSE(URLComponents::percentDecode("100%"));
  EXPECT_FALSE(URLComponents::percentDecode("%g1"));
}

}  // namespace
}  // namespace tavo::platform

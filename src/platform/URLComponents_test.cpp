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
  EXPECT_EQ(url.password(), "s@cret");
  EXPECT_EQ(url.host(), "Links.Example.com");
  EXPECT_EQ(url.path(), "/a/b c/");
  EXPECT_EQ(url.percentEncodedPath(), "/a/b%20c/");
  EXPECT_EQ(url.query(), "x=1&y");
  EXPECT_EQ(url.fragment(), "top!");
  EXPECT_EQ(url.string(), "https://ann:s%40cret@Links.Example.com:8443/a/b%20c/?x=1&y#top%21");
}

TEST(URLComponentsTest, CustomSchemesAndRelativeReferences) {
  const auto app = parse("myapp://open?ecid=abc");
  EXPECT_EQ(app.host(), "open");
  EXPECT_TRUE(app.pathComponents().empty());
  EXPECT_FALSE(parse("mailto:ann@example.com").host());
  EXPECT_FALSE(parse("a/b?c").scheme());

  const auto ipv6 = parse("http://[::1]:80/");
  EXPECT_EQ(ipv6.host(), "::1");
  EXPECT_EQ(ipv6.port(), 80);

  // "host:" has an empty port, which is no port at all.
  EXPECT_FALSE(parse("http://h:/").port());
  EXPECT_EQ(parse("").path(), "");
}

TEST(URLComponentsTest, QueryItemsKeepOrderDuplicatesAndItemsWithoutValues) {
  EXPECT_EQ(
      parse("x://h/?rt=true&aw=24&flag&ecid=a%26b&ecid=second&e=").queryItems(),
      (Items{{"rt", "true"}, {"aw", "24"}, {"flag", std::nullopt}, {"ecid", "a&b"}, {"ecid", "second"}, {"e", ""}}));
  // Only the first "=" splits; "+" is not a space.
  EXPECT_EQ(parse("x://h?k=a=b+c").queryItems(), (Items{{"k", "a=b+c"}}));
  EXPECT_EQ(parse("x://h?a&&b").queryItems(), (Items{{"a", std::nullopt}, {"", std::nullopt}, {"b", std::nullopt}}));
  EXPECT_FALSE(parse("x://h").queryItems());
  // A "?" in the fragment is not a query.
  EXPECT_FALSE(parse("x://h#a?b=c").queryItems());
  EXPECT_EQ(parse("x://h?q=tag%5Blevel%5D,tag%5Bcity%5D").queryItems(), (Items{{"q", "tag[level],tag[city]"}}));
}

TEST(URLComponentsTest, PathComponentsAreDecodedAfterSplitting) {
  EXPECT_EQ(parse("https://s.example/a//b/").pathComponents(), (Strings{"/", "a", "b"}));
  EXPECT_EQ(parse("https://s.example/a%2Fb").pathComponents(), (Strings{"/", "a/b"}));
  EXPECT_EQ(parse("https://s.example/x/%7Eabc").lastPathComponent(), "~abc");
  EXPECT_FALSE(parse("https://s.example").lastPathComponent());
}

TEST(URLComponentsTest, MalformedTextDoesNotParse) {
  for (const char* bad :
       {"http://exa mple.com/", "http://h/%4", "http://h?q=%", "http://h:99999999999/", "http://[::1/",
        "http://[::1]x/", "1ab:c", "http://h/\xc3\xa9", "http://h/#a#b", "x://h?a=b|c"})
    EXPECT_FALSE(URLComponents::fromString(bad)) << bad;
}

}  // namespace
}  // namespace tavo::platform

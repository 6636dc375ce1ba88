// Word descriptors and word lists: creation, copies, indexed access and removal, and the sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "libvx.h"
#include "vx_errno.h"
#include "vx_line_arena.h"
#include "vx_line_arena_testing.h"
#include "wordlist.h"
#include "wordlist_internal.h"

namespace {

// Tests the word descriptors and the linked lists that hold them. Small helpers build lists from
// strings on the heap, then take one of three views of a list: its texts, its node addresses or
// its descriptor addresses. A test compares a view before and after a call to tell whether text,
// nodes or descriptors changed place. Ownership runs through it all: a list takes the descriptors
// put into it, a popped descriptor goes to the caller, and each test destroys what it still holds.
// Sort results are checked against std::sort over strcmp.
t_worddesc *make_word(const std::string &text, char flags = 0, const char *marker = nullptr,
                      t_token_type type = WORD_TOKEN) {
    char *m = nullptr;
    // With no marker given, the default is one space per byte of text, so marker and text have
    // equal lengths: "ab" gets two spaces.
    if (marker != nullptr)
        m = vx_strdup(marker);
    else
        m = vx_strdup(std::string(text.size(), ' ').c_str());
    t_worddesc *w = worddesc_create(vx_strdup(text.c_str()), flags, m, type);
    // An EXPECT and not an ASSERT, because GoogleTest's fatal assertions return without a value
    // and so cannot stand in a function that returns one.
    EXPECT_NE(w, nullptr);
    return w;
}

// Both pointers start null and are handed back to each append, so the first word sets head and
// tail and later ones go after the tail. The list owns the descriptors. No words gives a null
// list.
t_wordlist *make_list(const std::vector<std::string> &words) {
    t_wordlist *list = nullptr;
    t_wordlist *tail = nullptr;
    for (const std::string &s : words) {
        t_worddesc *w = make_word(s);
        EXPECT_TRUE(wordlist_append(&list, &tail, w));
    }
    return list;
}

// A node without a descriptor shows as "(null)", so a list holding null descriptors can be
// compared with a plain vector of strings.
std::vector<std::string> texts(const t_wordlist *list) {
    std::vector<std::string> out;
    for (; list != nullptr; list = list->next)
        out.push_back(list->word != nullptr ? list->word->word : "(null)");
    return out;
}

// Records node addresses in list order. Equal vectors before and after a call mean that no node
// was replaced, dropped or relinked.
std::vector<const t_wordlist *> nodes(const t_wordlist *list) {
    std::vector<const t_wordlist *> out;
    for (; list != nullptr; list = list->next)
        out.push_back(list);
    return out;
}

// Records descriptor addresses in list order, which tells a moved descriptor from a copy with the
// same text.
std::vector<const t_worddesc *> descs(const t_wordlist *list) {
    std::vector<const t_worddesc *> out;
    for (; list != nullptr; list = list->next)
        out.push_back(list->word);
    return out;
}

// ---- descriptors ----

TEST(Worddesc, CreateStoresAndTakesOwnership) {
    char *word = vx_strdup("ab");
    char *marker = vx_strdup(" '");
    t_worddesc *w = worddesc_create(word, WORD_QUOTEDFLAG, marker, PIPE_TOKEN);
    ASSERT_NE(w, nullptr);
    // GoogleTest compares two char pointers by address here, so this and the next check require
    // the very buffers passed in, not copies. The descriptor then releases them, which is why the
    // test never frees word or marker.
    EXPECT_EQ(w->word, word);
    EXPECT_EQ(w->marker, marker);
    EXPECT_EQ(w->flags, WORD_QUOTEDFLAG);
    EXPECT_EQ(w->token_type, PIPE_TOKEN);
    worddesc_destroy(w);
    worddesc_destroy(nullptr);
}

TEST(Worddesc, CreateWithNullWordReleasesNothing) {
    char *marker = vx_strdup("  ");
    // A refused creation must leave the marker alone: the test reads it and frees it afterwards,
    // so releasing it inside the call would make that a use after free and a double free.
    EXPECT_EQ(worddesc_create(nullptr, 0, marker, WORD_TOKEN), nullptr);
    // The marker is still the caller's (the leak checker would report it otherwise).
    EXPECT_STREQ(marker, "  ");
    free(marker);
}

TEST(Worddesc, CopyDropsTheTokenType) {
    // The marker has one character per character of text. In a'b' the letter a and both quote
    // characters have a space, and only the b between them has an apostrophe.
    t_worddesc *w = make_word("a'b'", WORD_QUOTEDFLAG, "  ' ", WORD_TOKEN);
    t_worddesc *c = worddesc_copy(w);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->token_type, NOT_TOKEN);
    EXPECT_STREQ(c->word, w->word);
    EXPECT_STREQ(c->marker, w->marker);
    EXPECT_EQ(c->flags, w->flags);
    // Text and marker need buffers of their own, since both descriptors are destroyed below and a
    // shared buffer would be released twice.
    EXPECT_NE(c->word, w->word);
    EXPECT_NE(c->marker, w->marker);
    worddesc_destroy(c);
    worddesc_destroy(w);
}

TEST(Worddesc, CopyKeepsAMissingMarkerMissing) {
    t_worddesc *w = worddesc_create(vx_strdup("x"), WORD_DOLLARFLAG, nullptr, WORD_TOKEN);
    t_worddesc *c = worddesc_copy(w);
    ASSERT_NE(c, nullptr);
    // A null marker stays null in the copy and is not turned into an empty string or a run of
    // spaces.
    EXPECT_EQ(c->marker, nullptr);
    EXPECT_EQ(c->flags, WORD_DOLLARFLAG);
    worddesc_destroy(c);
    worddesc_destroy(w);
    EXPECT_EQ(worddesc_copy(nullptr), nullptr);
}

// ---- basic list operations ----

// A descriptor made with its text keeps it just before the record, in one block; a text that
// replaces it is the descriptor's own and goes at its release, the block's text with the
// block. In the builds that count the arena's records the count comes back to where it was.
TEST(Worddesc, TextKeptInTheBlockIsReleasedWithItAndAReplacementOnItsOwn) {
    const size_t live = vx_line_live();
    const char text[] = "abcdef";
    // The length is 3 while the source has six letters, so the text is cut to "abc" and closed
    // with its own terminator.
    t_worddesc *w =
        worddesc_create_inline(text, 3, WORD_DOLLARFLAG, worddesc_unquoted_marker(3), WORD_TOKEN);
    ASSERT_NE(w, nullptr);
    // Three letters and the terminator take 4 bytes, and the record begins right after them with
    // no padding between.
    EXPECT_EQ(w->word + 4, reinterpret_cast<char *>(w));
    EXPECT_STREQ(w->word, "abc");
    EXPECT_STREQ(w->marker, "   ");
    EXPECT_EQ(w->flags, WORD_DOLLARFLAG);
    EXPECT_EQ(w->token_type, WORD_TOKEN);
    worddesc_release_word(w); // the block's text: nothing to release yet
    w->word = static_cast<char *>(vx_line_alloc_text(6));
    ASSERT_NE(w->word, nullptr);
    // Six bytes are five letters and the terminator, the same size that was asked of
    // vx_line_alloc_text.
    memcpy(w->word, "xyzzy", 6);
    // The copy must follow the word pointer to the replacement and not read the text still lying
    // in front of the record. Both are then destroyed, so the live count can return to its
    // starting value.
    t_worddesc *copy = worddesc_copy(w);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->word, "xyzzy");
    worddesc_destroy(copy);
    worddesc_destroy(w);
    EXPECT_EQ(vx_line_live(), live);
}

// The block goes back whole, from its start, whether the word is still the block's text or
// was replaced (the room then keeps its size, in one byte or, from 255 bytes on, in the bytes
// before it). A block of up to 64 bytes serves the next request of its size: the one given
// back is where the block began. The sanitizer build also checks each release's size.
TEST(Worddesc, ABlockIsGivenBackWholeWithItsTextOrAfterItsReplacement) {
    // With the terminator, 253 and 254 characters need 254 and 255 bytes of room, the two sides of
    // the point where the way of keeping the size changes. Zero leaves only a terminator.
    for (const size_t n :
         {size_t{0}, size_t{3}, size_t{40}, size_t{253}, size_t{254}, size_t{300}}) {
        for (const bool replaced : {false, true}) {
            const size_t live = vx_line_live();
            const std::string text(n, 'q');
            t_worddesc *w = worddesc_create_inline(text.data(), n, 0, nullptr, WORD_TOKEN);
            ASSERT_NE(w, nullptr);
            // The start has to be noted now: the text stands first in the block, and once the word
            // is replaced no field of the descriptor points there.
            char *const start = w->word;
            EXPECT_EQ(std::string(w->word), text);
            if (replaced) {
                worddesc_release_word(w);
                w->word = static_cast<char *>(vx_line_alloc_text(2));
                ASSERT_NE(w->word, nullptr);
                memcpy(w->word, "r", 2);
            }
            worddesc_destroy(w);
            EXPECT_EQ(vx_line_live(), live) << n << (replaced ? " replaced" : "");
            // The block is the text, its terminator and the record, so 3 characters take 4 bytes
            // plus the record's size.
            const size_t block = n + 1 + sizeof(t_worddesc);
            // The reuse check applies only to small blocks that came from the arena. By now start
            // is just an address to compare, as its memory has been given back.
            if (block <= 64 && vx_line_owns(start)) {
                void *again = vx_line_alloc_packed(block);
                EXPECT_EQ(again, start) << n << (replaced ? " replaced" : "");
                // The probing block is released with the size it was requested with, so it does
                // not stay live into the next round.
                vx_line_release_block(again, block);
            }
        }
    }
}

TEST(Wordlist, PushAppendsAtTheEndAndKeepsTheHead) {
    t_wordlist *list = wordlist_push(nullptr, make_word("a"));
    ASSERT_NE(list, nullptr);
    // Pushing onto null returned a new list. Its first node is kept here to show that later pushes
    // return the same head.
    t_wordlist *head = list;
    list = wordlist_push(list, make_word("b"));
    list = wordlist_push(list, nullptr); // a null descriptor is stored
    list = wordlist_push(list, make_word("c"));
    EXPECT_EQ(list, head);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"a", "b", "(null)", "c"}));
    wordlist_destroy(list);
    wordlist_destroy(nullptr);
}

TEST(Wordlist, AppendKeepsTheTail) {
    t_wordlist *list = nullptr;
    t_wordlist *tail = nullptr;
    ASSERT_TRUE(wordlist_append(&list, &tail, make_word("a")));
    // After the first append the only node is both head and tail.
    EXPECT_EQ(tail, list);
    ASSERT_TRUE(wordlist_append(&list, &tail, make_word("b")));
    ASSERT_TRUE(wordlist_append(&list, &tail, make_word("c")));
    EXPECT_EQ(tail, wordlist_last(list));
    EXPECT_EQ(texts(list), (std::vector<std::string>{"a", "b", "c"}));
    // A caller holding a list but no tail yet still appends at the end.
    t_wordlist *unknown = nullptr;
    ASSERT_TRUE(wordlist_append(&list, &unknown, make_word("d")));
    // The caller's null tail is filled in as well. The older variable tail still points at the
    // node of "c", so it no longer marks the end of the list.
    EXPECT_EQ(unknown, wordlist_last(list));
    EXPECT_EQ(texts(list), (std::vector<std::string>{"a", "b", "c", "d"}));
    wordlist_destroy(list);
}

TEST(Wordlist, CreateGivesOneNode) {
    t_worddesc *w = make_word("x");
    t_wordlist *list = wordlist_create(w);
    ASSERT_NE(list, nullptr);
    // The node holds the given descriptor itself, not a copy, so destroying the list also releases
    // w.
    EXPECT_EQ(list->word, w);
    EXPECT_EQ(list->next, nullptr);
    wordlist_destroy(list);
}

TEST(Wordlist, PopTakesTheFront) {
    t_wordlist *list = make_list({"a", "b"});
    // Saved before the pop, because the head is about to move to this node and the first one
    // leaves the list.
    t_wordlist *second = list->next;
    t_worddesc *a = wordlist_pop(&list);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->word, "a");
    EXPECT_EQ(list, second);
    worddesc_destroy(a);
    worddesc_destroy(wordlist_pop(&list));
    EXPECT_EQ(list, nullptr);
    // An emptied list and a null address of a list both give null, so a caller may pop until null
    // comes back.
    EXPECT_EQ(wordlist_pop(&list), nullptr);
    EXPECT_EQ(wordlist_pop(nullptr), nullptr);
}

TEST(Wordlist, IndexedAccess) {
    t_wordlist *list = make_list({"a", "b", "c"});
    // Indexes count from zero: with three nodes 0 to 2 are valid, while 3 and -1 give null and do
    // not wrap or clamp. The descriptor getter follows the same limits as the node getter.
    EXPECT_EQ(wordlist_get_elem(list, 0), list);
    EXPECT_EQ(wordlist_get_elem(list, 2), list->next->next);
    EXPECT_EQ(wordlist_get_elem(list, 3), nullptr);
    EXPECT_EQ(wordlist_get_elem(list, -1), nullptr);
    EXPECT_EQ(wordlist_get_elem(nullptr, 0), nullptr);
    EXPECT_STREQ(wordlist_get(list, 1)->word, "b");
    EXPECT_EQ(wordlist_get(list, 3), nullptr);
    EXPECT_EQ(wordlist_get(list, -1), nullptr);
    EXPECT_EQ(wordlist_get(nullptr, 0), nullptr);
    EXPECT_EQ(wordlist_size(list), 3);
    EXPECT_EQ(wordlist_size(nullptr), 0);
    EXPECT_EQ(wordlist_last(list), list->next->next);
    EXPECT_EQ(wordlist_last(nullptr), nullptr);
    wordlist_destroy(list);
}

TEST(Wordlist, PopIdx) {
    // A null popped means the index is out of range, and left then names the whole list unchanged.
    struct Row {
        int idx;
        std::vector<std::string> left;
        const char *popped;
    };
    // Four words make 0 to 3 valid. The rows take the head, an inner node and the last node, then
    // try one past the end, a negative index and a far one. Index 1 returns "b" and must join "a"
    // to "c".
    const Row rows[] = {
        {0, {"b", "c", "d"}, "a"},           {1, {"a", "c", "d"}, "b"},
        {3, {"a", "b", "c"}, "d"},           {4, {"a", "b", "c", "d"}, nullptr},
        {-1, {"a", "b", "c", "d"}, nullptr}, {100, {"a", "b", "c", "d"}, nullptr},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.idx);
        t_wordlist *list = make_list({"a", "b", "c", "d"});
        t_worddesc *w = wordlist_pop_idx(&list, r.idx);
        if (r.popped == nullptr) {
            EXPECT_EQ(w, nullptr);
        } else {
            ASSERT_NE(w, nullptr);
            EXPECT_STREQ(w->word, r.popped);
        }
        EXPECT_EQ(texts(list), r.left);
        // In the out of range rows w is null, which worddesc_destroy accepts.
        worddesc_destroy(w);
        wordlist_destroy(list);
    }
}

TEST(Wordlist, PopIdxOnOneNodeEmptiesTheList) {
    t_wordlist *list = make_list({"only"});
    t_worddesc *w = wordlist_pop_idx(&list, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->word, "only");
    // Removing the only node must also clear the caller's head, which would otherwise point at a
    // node no longer in use.
    EXPECT_EQ(list, nullptr);
    worddesc_destroy(w);
    EXPECT_EQ(wordlist_pop_idx(&list, 0), nullptr);
    EXPECT_EQ(wordlist_pop_idx(nullptr, 0), nullptr);
}

TEST(Wordlist, DestroyIdx) {
    t_wordlist *list = make_list({"a", "b", "c"});
    wordlist_destroy_idx(&list, 1);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"a", "c"}));
    wordlist_destroy_idx(&list, 2); // out of range: nothing changes
    EXPECT_EQ(texts(list), (std::vector<std::string>{"a", "c"}));
    wordlist_destroy_idx(&list, 0);
    // Index 0 is used twice because the list closes up after each removal: the first call takes
    // "a", which makes "c" the new head, and the second takes "c". The list is then null, so
    // nothing is left to destroy.
    wordlist_destroy_idx(&list, 0);
    EXPECT_EQ(list, nullptr);
}

// ---- copies ----

TEST(Wordlist, CopyIsDeepAndInOrder) {
    t_wordlist *list = make_list({"a", "b"});
    list = wordlist_push(list, nullptr);
    list = wordlist_push(list, make_word("'c'", WORD_QUOTEDFLAG, " ' ", WORD_TOKEN));
    t_wordlist *copy = wordlist_copy(list);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(texts(copy), texts(list));
    const t_wordlist *s = list;
    // Walks both lists in step. Only c is tested for the end, which relies on the equal lengths
    // compared just above.
    for (const t_wordlist *c = copy; c != nullptr; c = c->next, s = s->next) {
        EXPECT_NE(c, s);
        if (s->word == nullptr) {
            EXPECT_EQ(c->word, nullptr);
            continue;
        }
        ASSERT_NE(c->word, nullptr);
        EXPECT_NE(c->word, s->word);
        EXPECT_STREQ(c->word->marker, s->word->marker);
        EXPECT_EQ(c->word->flags, s->word->flags);
        // The type is not carried over even though the last source word was made as WORD_TOKEN.
        EXPECT_EQ(c->word->token_type, NOT_TOKEN);
    }
    // The source goes first while the copy is still whole. Any node, text or descriptor shared
    // between them would be released twice.
    wordlist_destroy(list);
    wordlist_destroy(copy);
    EXPECT_EQ(wordlist_copy(nullptr), nullptr);
}

TEST(Wordlist, IndependantCreateCopiesTheDescriptor) {
    t_worddesc *w = make_word("a*", WORD_QUOTEDFLAG, " \"", WORD_TOKEN);
    // A known code is set first, so the check after the call shows that a successful creation left
    // it at success.
    vx_errno(VX_ESUCCESS);
    t_wordlist *list = wordlist_independant_create(w);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->next, nullptr);
    ASSERT_NE(list->word, w);
    EXPECT_STREQ(list->word->word, "a*");
    EXPECT_STREQ(list->word->marker, " \"");
    EXPECT_EQ(list->word->flags, WORD_QUOTEDFLAG);
    EXPECT_EQ(list->word->token_type, NOT_TOKEN);
    EXPECT_EQ(vx_errno_get(), VX_ESUCCESS);
    wordlist_destroy(list);
    worddesc_destroy(w); // the caller kept it
}

// ---- sort ----

TEST(WordlistSort, NullAndOneElement) {
    EXPECT_EQ(wordlist_quicksort_full(nullptr), nullptr);
    t_wordlist *one = make_list({"z"});
    t_worddesc *w = one->word;
    EXPECT_EQ(wordlist_quicksort_full(one), one);
    // With a single element the same node and the same descriptor must come back.
    EXPECT_EQ(one->word, w);
    wordlist_destroy(one);
}

TEST(WordlistSort, Table) {
    struct Row {
        std::vector<std::string> in, out;
    };
    // A shorter word sorts before a longer one it begins, so "" precedes "a" and "a" precedes
    // "ab". Bytes compare as unsigned: 0xc8 is 200 and follows "a" (97), whereas as a signed char
    // it would be -56 and come first.
    const Row rows[] = {
        {{"d", "a", "c", "b"}, {"a", "b", "c", "d"}},
        // Byte order: upper case first, then lower case, then bytes above 127.
        {{"b", "a", "B"}, {"B", "a", "b"}},
        {{"\xc8x", "A", "a"}, {"A", "a", "\xc8x"}},
        {{"ab", "a", "abc", ""}, {"", "a", "ab", "abc"}},
        {{"x", "x", "a", "x"}, {"a", "x", "x", "x"}},
        {{"a", "b", "c"}, {"a", "b", "c"}},
        {{"c", "b", "a"}, {"a", "b", "c"}},
        {{".hidden", "-dash", "Zed", "_u", "1"}, {"-dash", ".hidden", "1", "Zed", "_u"}},
    };
    for (const Row &r : rows) {
        t_wordlist *list = make_list(r.in);
        EXPECT_EQ(wordlist_quicksort_full(list), list);
        EXPECT_EQ(texts(list), r.out);
        wordlist_destroy(list);
    }
}

TEST(WordlistSort, NodesStayAndOnlyDescriptorsMove) {
    t_wordlist *list = make_list({"d", "a", "c", "b"});
    const auto before_nodes = nodes(list);
    auto before_descs = descs(list);
    t_worddesc *smallest = list->next->word; // "a"
    wordlist_quicksort_full(list);
    EXPECT_EQ(nodes(list), before_nodes);
    // The descriptor that sat in the second node must now hang from the unchanged first node.
    EXPECT_EQ(list->word, smallest);
    auto after_descs = descs(list);
    // Sorting both vectors by address removes the order, so the comparison asks only whether the
    // same descriptors are still there, none lost, doubled or copied.
    std::sort(before_descs.begin(), before_descs.end());
    std::sort(after_descs.begin(), after_descs.end());
    EXPECT_EQ(after_descs, before_descs);
    wordlist_destroy(list);
}

TEST(WordlistSort, RangeIsInclusiveAndClamped) {
    struct Row {
        int start, end;
        std::vector<std::string> out;
    };
    // Indexes run from 0 to 4. Sorting 1..3 turns d c b into b c d and leaves e and a in place. An
    // end of 100 is cut to 4, but a start of -1 is not raised to 0: the list stays as it was, as
    // it does for a start past the end or after the end.
    const Row rows[] = {
        {1, 3, {"e", "b", "c", "d", "a"}},   {0, 4, {"a", "b", "c", "d", "e"}},
        {2, 100, {"e", "d", "a", "b", "c"}}, {3, 3, {"e", "d", "c", "b", "a"}},
        {3, 1, {"e", "d", "c", "b", "a"}},   {-1, 4, {"e", "d", "c", "b", "a"}},
        {5, 9, {"e", "d", "c", "b", "a"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.start) + ".." + std::to_string(r.end));
        t_wordlist *list = make_list({"e", "d", "c", "b", "a"});
        EXPECT_EQ(wordlist_quicksort(list, r.start, r.end), list);
        EXPECT_EQ(texts(list), r.out);
        wordlist_destroy(list);
    }
}

TEST(WordlistSort, NullDescriptorsSortFirstWithoutCrashing) {
    t_wordlist *list = make_list({"b"});
    list = wordlist_push(list, nullptr);
    list = wordlist_push(list, make_word("a"));
    wordlist_quicksort_full(list);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"(null)", "a", "b"}));
    wordlist_destroy(list);
}

// Sorted input, reversed input and many equal keys are the well-known cases that make a simple
// quicksort take quadratic time.
enum class Order { Random, Sorted, Reversed, FewDistinct };

std::vector<std::string> word_set(size_t n, Order order) {
    // The fixed seed gives the same words on every run, so a failure can be repeated.
    std::mt19937 rng(4242);
    std::vector<std::string> words;
    words.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        std::string w;
        // Lengths run from 1 to 12. FewDistinct uses one character from an alphabet of 15, so even
        // 100000 words have at most 15 different values.
        const size_t len = order == Order::FewDistinct ? 1 : 1 + rng() % 12;
        for (size_t k = 0; k < len; ++k) {
            // Letters of both cases, digits, punctuation and bytes above 127.
            static const char alphabet[] = "aAbBzZ09._-*\x80\xc3\xff";
            // One is taken off the array's size to leave out the terminator, so no word contains a
            // null byte that would cut it short in strcmp.
            w += alphabet[rng() % (sizeof alphabet - 1)];
        }
        words.push_back(std::move(w));
    }
    auto byte_less = [](const std::string &a, const std::string &b) {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    };
    if (order == Order::Sorted)
        std::sort(words.begin(), words.end(), byte_less);
    // The order is reversed by swapping the arguments, not by negating the result: equal words
    // must compare as not less both ways, or std::sort's precondition is broken.
    if (order == Order::Reversed)
        std::sort(words.begin(), words.end(),
                  [&](const std::string &a, const std::string &b) { return byte_less(b, a); });
    return words;
}

class WordlistSortLarge : public ::testing::TestWithParam<Order> {};

// 100000 words in every order give exactly the byte-order sort, with the nodes left in place.
TEST_P(WordlistSortLarge, MatchesAByteOrderSort) {
    std::vector<std::string> words = word_set(100000, GetParam());
    t_wordlist *list = make_list(words);
    const auto before_nodes = nodes(list);
    EXPECT_EQ(wordlist_quicksort_full(list), list);
    // The list holds its own duplicates of the texts, so sorting the vector now does not disturb
    // it and yields the expected order independently.
    std::sort(words.begin(), words.end(), [](const std::string &a, const std::string &b) {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
    EXPECT_EQ(texts(list), words);
    EXPECT_EQ(nodes(list), before_nodes);
    wordlist_destroy(list);
}

INSTANTIATE_TEST_SUITE_P(Orders, WordlistSortLarge,
                         ::testing::Values(Order::Random, Order::Sorted, Order::Reversed,
                                           Order::FewDistinct));

// The sort used when the pointer array cannot be allocated gives the same order.
TEST(WordlistSort, FallbackWithoutMemoryMatches) {
    for (Order order : {Order::Random, Order::Sorted, Order::Reversed, Order::FewDistinct}) {
        std::vector<std::string> words = word_set(2000, order);
        t_wordlist *list = make_list(words);
        const auto before_nodes = nodes(list);
        // The count is passed along with the first node, here the full 2000.
        wordlist_sort_without_memory(list, words.size());
        std::sort(words.begin(), words.end(), [](const std::string &a, const std::string &b) {
            return std::strcmp(a.c_str(), b.c_str()) < 0;
        });
        EXPECT_EQ(texts(list), words);
        EXPECT_EQ(nodes(list), before_nodes);
        wordlist_destroy(list);
    }
    wordlist_sort_without_memory(nullptr, 0);
    t_wordlist *part = make_list({"c", "b", "a"});
    // Starts at the second node with a count of 2, so only "b" and "a" change places. The head "c"
    // lies outside the range and stays first although it is the largest.
    wordlist_sort_without_memory(part->next, 2);
    EXPECT_EQ(texts(part), (std::vector<std::string>{"c", "a", "b"}));
    wordlist_destroy(part);
}

} // namespace

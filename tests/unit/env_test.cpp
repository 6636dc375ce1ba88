// Environment list: building from name=value arrays, lookup, insertion, removal, conversion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "env.h"
#include "env_convert.h"
#include "env_manip.h"
#include "envp.h"
#include "vx_errno.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies every key and value in list order, so a comparison checks content and order at once and
// the result outlives the list. A node's value must not be null here, because a std::string is
// built from it; a variable without a value holds "".
Pairs pairs_of(const t_env *env) {
    Pairs out;
    for (; env != nullptr; env = env->next)
        out.emplace_back(env->key, env->value);
    return out;
}

// Owns a list built from string literals.
struct EnvList {
    // Stays null when building fails or there are no entries. Tests pass its address to functions
    // that may change the head, and the destructor then releases whatever list it points to by
    // that time.
    t_env *head = nullptr;
    // The pointer array is local and gone once the constructor returns, so the list cannot go on
    // using it. The const_cast only fits the parameter type, since the entries are string literals
    // or strings the test keeps.
    explicit EnvList(std::vector<const char *> entries) {
        std::vector<char *> envp;
        for (const char *e : entries)
            envp.push_back(const_cast<char *>(e));
        // env_from_envp gets no length, so the null pointer is what ends the array. With no
        // entries it is the only element.
        envp.push_back(nullptr);
        head = env_from_envp(envp.data());
    }
    ~EnvList() { env_destroy(head); }
    // A copy would hold the same head, and both destructors would destroy the same nodes.
    EnvList(const EnvList &) = delete;
    EnvList &operator=(const EnvList &) = delete;
};

// Reads up to the null terminator, so the array itself must not be null: callers that could get
// null assert on it first. Copying the strings lets two arrays be compared by text, whatever their
// addresses.
std::vector<std::string> strings_of(char **envp) {
    std::vector<std::string> out;
    for (; *envp != nullptr; ++envp)
        out.emplace_back(*envp);
    return out;
}

// Shared by the env_from_envp and env_from_process suites. The name becomes the last part of the
// test's name, so it must be unique within a suite and hold only letters, digits and underscores.
struct FromEnvpCase {
    const char *name;
    std::vector<const char *> entries;
    Pairs expected;
};

class EnvFromEnvp : public ::testing::TestWithParam<FromEnvpCase> {};

TEST_P(EnvFromEnvp, BuildsOrderedUniqueList) {
    // The error code outlives a call, so it is cleared first; otherwise the last check could see a
    // code left by an earlier test.
    vx_errno(VX_ESUCCESS);
    EnvList list(GetParam().entries);
    EXPECT_EQ(pairs_of(list.head), GetParam().expected);
    EXPECT_EQ(vx_errno_get(), VX_ESUCCESS);
}

// The split is at the first "=", so "C=x=y" gives C and "x=y". In A=1, B=b, A=2 the third entry
// replaces the value in the first node, which gives A=2, B=b and not a second A at the end.
INSTANTIATE_TEST_SUITE_P(Table, EnvFromEnvp,
                         ::testing::Values(FromEnvpCase{"NoEqualAndLaterEquals",
                                                        {"A=1", "B", "C=x=y"},
                                                        {{"A", "1"}, {"B", ""}, {"C", "x=y"}}},
                                           FromEnvpCase{"RepeatedKeyKeepsFirstPosition",
                                                        {"A=1", "B=b", "A=2"},
                                                        {{"A", "2"}, {"B", "b"}}},
                                           FromEnvpCase{"EmptyValue", {"E="}, {{"E", ""}}},
                                           FromEnvpCase{"EmptyArray", {}, {}}),
                         [](const auto &info) { return std::string(info.param.name); });

// Entries that must make the whole build fail, with the error code expected for each.
struct FromEnvpFailure {
    const char *name;
    std::vector<const char *> entries;
    t_errno code;
};

class EnvFromEnvpFails : public ::testing::TestWithParam<FromEnvpFailure> {};

// One bad entry fails everything: in "A=1", "=x" the good first entry does not come back as a
// partial list. EnvList then destroys a null head, which env_destroy accepts.
TEST_P(EnvFromEnvpFails, GivesNullAndCode) {
    vx_errno(VX_ESUCCESS);
    EnvList list(GetParam().entries);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(vx_errno_get(), GetParam().code);
}

// An entry with "=" but no name and a wholly empty entry are told apart: "=x" gives VX_EBADID, ""
// gives VX_EINVAL.
INSTANTIATE_TEST_SUITE_P(Table, EnvFromEnvpFails,
                         ::testing::Values(FromEnvpFailure{"EmptyName", {"=x"}, VX_EBADID},
                                           FromEnvpFailure{
                                               "EmptyNameLater", {"A=1", "=x"}, VX_EBADID},
                                           FromEnvpFailure{"EmptyString", {"A=1", ""}, VX_EINVAL}),
                         [](const auto &info) { return std::string(info.param.name); });

// An empty array gives null just as a failure does, so only the error code separates them. A code
// set beforehand must survive: the call neither sets one nor clears it. This plain test can share
// the name EnvFromEnvp, because the parameterized suite is registered as Table/EnvFromEnvp.
TEST(EnvFromEnvp, EmptyArrayLeavesErrorCode) {
    vx_errno(VX_ENOMEM);
    EnvList list({});
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(vx_errno_get(), VX_ENOMEM);
    // Puts the code back so that the planted VX_ENOMEM does not reach later tests.
    vx_errno(VX_ESUCCESS);
}

// The process environment: the list env_from_envp would give, entries without a name or
// without "=" left out instead of failing it.
class EnvFromProcess : public ::testing::TestWithParam<FromEnvpCase> {};

TEST_P(EnvFromProcess, BuildsOrderedUniqueList) {
    std::vector<char *> envp;
    for (const char *e : GetParam().entries)
        envp.push_back(const_cast<char *>(e));
    envp.push_back(nullptr);
    // Entries that are left out are not errors: the code must still be VX_ESUCCESS at the end,
    // even for an array with only nameless entries.
    vx_errno(VX_ESUCCESS);
    t_env *env = env_from_process(envp.data());
    EXPECT_EQ(pairs_of(env), GetParam().expected);
    // Walking the list does not exercise lookup, so each key is also searched for. A repeated name
    // must be found with its last value.
    for (const auto &[key, value] : GetParam().expected)
        EXPECT_STREQ(env_get_val(env, key.c_str()), value.c_str());
    EXPECT_EQ(vx_errno_get(), VX_ESUCCESS);
    env_destroy(env);
}

// "==" counts as nameless, since nothing stands before its first "=". A later "B=" is a real entry
// and empties B. The cases with related names catch comparisons that stop early: ABCDEFGHIJKLMNOP
// and ABCDEFGHIJKLMNOQ have the same length and differ only in their last letter.
INSTANTIATE_TEST_SUITE_P(Table, EnvFromProcess,
                         ::testing::Values(FromEnvpCase{"EntryWithoutEqualLeftOutLaterEqualsKept",
                                                        {"A=1", "NOEQ", "C=x=y", "D"},
                                                        {{"A", "1"}, {"C", "x=y"}}},
                                           FromEnvpCase{"RepeatedKeysKeepFirstPositionAndLastValue",
                                                        {"A=1", "B=b", "A=2", "C=c", "B=", "A=3"},
                                                        {{"A", "3"}, {"B", ""}, {"C", "c"}}},
                                           FromEnvpCase{"NamelessEntriesLeftOut",
                                                        {"", "=x", "A=1", "==", "B=2"},
                                                        {{"A", "1"}, {"B", "2"}}},
                                           FromEnvpCase{"NamesThatArePrefixesOfOthers",
                                                        {"AB=1", "A=2", "ABC=3", "AB=4", "A="},
                                                        {{"AB", "4"}, {"A", ""}, {"ABC", "3"}}},
                                           FromEnvpCase{"NamesOfEveryLengthAroundAWord",
                                                        {"ABCDEFGH=8", "ABCDEFG=7", "ABCDEFGHI=9",
                                                         "ABC=3", "ABCDEFGHIJKLMNOP=16",
                                                         "ABCDEFGHIJKLMNOQ=x", "ABCD=4",
                                                         "ABCDEFG=again"},
                                                        {{"ABCDEFGH", "8"},
                                                         {"ABCDEFG", "again"},
                                                         {"ABCDEFGHI", "9"},
                                                         {"ABC", "3"},
                                                         {"ABCDEFGHIJKLMNOP", "16"},
                                                         {"ABCDEFGHIJKLMNOQ", "x"},
                                                         {"ABCD", "4"}}},
                                           FromEnvpCase{"OnlyNameless", {"=x", ""}, {}},
                                           FromEnvpCase{"EmptyArray", {}, {}}),
                         [](const auto &info) { return std::string(info.param.name); });

// A large environment, many names repeated, against a plain model: every name once, in the
// place of its first entry, with the value of its last, and each found by a lookup.
TEST(EnvFromProcess, LargeEnvironmentWithRepeatsAgreesWithAModel) {
    // Names run from V0 to V99999, which makes V100000 the first one that must not be found.
    constexpr int k_names = 100000;
    std::vector<std::string> entries;
    std::vector<std::string> values(k_names);
    for (int i = 0; i < k_names; i++) {
        values[i] = std::to_string(i);
        entries.push_back("V" + std::to_string(i) + "=" + values[i]);
        // At i = 3, for example, "V3=3" is followed by "V1=again3", and the model's values[1]
        // becomes "again3". Since i / 2 is below i here, the name is already in the array, so the
        // repeat must change a value and add no node.
        if (i % 7 == 3) { // a repeat of a name seen a while ago
            const int earlier = i / 2;
            values[earlier] = "again" + std::to_string(i);
            entries.push_back("V" + std::to_string(earlier) + "=" + values[earlier]);
        }
    }
    // The pointers are taken only now that entries is complete: a push_back that makes the vector
    // grow moves its strings and would leave earlier pointers dangling.
    std::vector<char *> envp;
    for (std::string &e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    t_env *env = env_from_process(envp.data());
    int i = 0;
    for (const t_env *node = env; node != nullptr; node = node->next, i++) {
        // Stops before values[i] would be read past its end if the list had too many nodes. Too
        // few nodes are caught by the count after the loop.
        ASSERT_LT(i, k_names);
        ASSERT_STREQ(node->key, ("V" + std::to_string(i)).c_str());
        ASSERT_STREQ(node->value, values[i].c_str());
    }
    EXPECT_EQ(i, k_names);
    // A sample of 101 names, from V0 to V99700, is enough to reach all parts of the list without a
    // search for every name.
    for (int k = 0; k < k_names; k += 997)
        EXPECT_STREQ(env_get_val(env, ("V" + std::to_string(k)).c_str()), values[k].c_str());
    // "V" is the start of every name in the list, yet it is not a name itself.
    EXPECT_EQ(env_get_val(env, "V"), nullptr);
    EXPECT_EQ(env_get_val(env, "V100000"), nullptr);
    env_destroy(env);
}

// Setting an existing key changes the value inside its node. The node's address and its key string
// stay the same, so pointers to them remain good, and the key passed in is not the one kept.
TEST(EnvSetEntry, ReplacingKeepsPositionAndKeyString) {
    EnvList list({"A=1", "B=2", "C=3"});
    t_env *const b = env_find_node_bykey(list.head, "B");
    ASSERT_NE(b, nullptr);
    char *const kept_key = b->key;
    // Both strings are handed over to env_set_entry, so they are heap copies and the test does not
    // free them. On success it returns the head of the list.
    EXPECT_EQ(env_set_entry(&list.head, strdup("B"), strdup("new")), list.head);
    EXPECT_EQ(env_find_node_bykey(list.head, "B"), b);
    EXPECT_EQ(b->key, kept_key);
    EXPECT_EQ(pairs_of(list.head), (Pairs{{"A", "1"}, {"B", "new"}, {"C", "3"}}));
}

// The list is passed by the address of its head so that the first entry can create it. Later
// additions go to the end and leave the head where it was.
TEST(EnvSetEntry, NewKeyGoesToTailAndEmptyListGetsHead) {
    t_env *env = nullptr;
    EXPECT_NE(env_set_entry(&env, strdup("X"), strdup("1")), nullptr);
    ASSERT_NE(env, nullptr);
    t_env *const head = env;
    EXPECT_EQ(env_set_entry(&env, strdup("Y"), strdup("2")), head);
    EXPECT_EQ(pairs_of(env), (Pairs{{"X", "1"}, {"Y", "2"}}));
    env_destroy(env);
}

// A null key or value is passed on as null, which is a different case from an empty string.
struct SetFailure {
    const char *name;
    const char *key;
    const char *value;
    t_errno code;
};

class EnvSetEntryFails : public ::testing::TestWithParam<SetFailure> {};

// Leak checking (sanitize build) shows that both strings are consumed on failure.
TEST_P(EnvSetEntryFails, ConsumesBothAndLeavesListUnchanged) {
    EnvList list({"A=1"});
    const SetFailure &c = GetParam();
    vx_errno(VX_ESUCCESS);
    // Null fields are not duplicated because strdup needs a real string. When only one argument is
    // null, the other is still a heap string that the failing call has to release.
    EXPECT_EQ(env_set_entry(&list.head, c.key ? strdup(c.key) : nullptr,
                            c.value ? strdup(c.value) : nullptr),
              nullptr);
    EXPECT_EQ(vx_errno_get(), c.code);
    EXPECT_EQ(pairs_of(list.head), (Pairs{{"A", "1"}}));
    vx_errno(VX_ESUCCESS);
}

// An empty key is a bad name, VX_EBADID, while a null argument on either side is VX_EINVAL.
INSTANTIATE_TEST_SUITE_P(Table, EnvSetEntryFails,
                         ::testing::Values(SetFailure{"EmptyKey", "", "v", VX_EBADID},
                                           SetFailure{"NullKey", nullptr, "v", VX_EINVAL},
                                           SetFailure{"NullValue", "K", nullptr, VX_EINVAL},
                                           SetFailure{"BothNull", nullptr, nullptr, VX_EINVAL}),
                         [](const auto &info) { return std::string(info.param.name); });

// The near misses are a shorter key (PAT), a longer one (PATHS), a key that only starts a stored
// one (HOME against HOMEx) and another letter case. E gives "" and not null, which is how a
// variable set to nothing differs from one that is absent.
TEST(EnvGetVal, MatchesWholeKeysOnly) {
    EnvList list({"PATH=/bin", "HOMEx=1", "E="});
    EXPECT_STREQ(env_get_val(list.head, "PATH"), "/bin");
    EXPECT_EQ(env_get_val(list.head, "PAT"), nullptr);
    EXPECT_EQ(env_get_val(list.head, "PATHS"), nullptr);
    EXPECT_EQ(env_get_val(list.head, "HOME"), nullptr);
    EXPECT_EQ(env_get_val(list.head, "path"), nullptr);
    EXPECT_STREQ(env_get_val(list.head, "E"), "");
    EXPECT_EQ(env_get_val(nullptr, "PATH"), nullptr);
    // The value is borrowed: the node's own string.
    EXPECT_EQ(env_get_val(list.head, "PATH"), env_find_node_bykey(list.head, "PATH")->value);
}

struct RmCase {
    const char *name;
    const char *key;
    Pairs expected;
};

class EnvRmEntry : public ::testing::TestWithParam<RmCase> {};

// Every case starts from a fresh list of three and compares all that is left, so a wrong node
// removed or a broken link after the removed one shows up. Removing the head must also update
// list.head.
TEST_P(EnvRmEntry, RemovesAtMostOneNode) {
    EnvList list({"A=1", "B=2", "C=3"});
    env_rm_entry(&list.head, GetParam().key);
    EXPECT_EQ(pairs_of(list.head), GetParam().expected);
}

// AB starts with the stored key A but must remove nothing, the same as the absent D.
INSTANTIATE_TEST_SUITE_P(
    Table, EnvRmEntry,
    ::testing::Values(RmCase{"Head", "A", {{"B", "2"}, {"C", "3"}}},
                      RmCase{"Middle", "B", {{"A", "1"}, {"C", "3"}}},
                      RmCase{"Tail", "C", {{"A", "1"}, {"B", "2"}}},
                      RmCase{"Absent", "D", {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
                      RmCase{"Prefix", "AB", {{"A", "1"}, {"B", "2"}, {"C", "3"}}}),
    [](const auto &info) { return std::string(info.param.name); });

// Two different kinds of nothing: a valid address holding an empty list, and no address at all.
TEST(EnvRmEntry, EmptyListAndNullAreHarmless) {
    t_env *env = nullptr;
    env_rm_entry(&env, "A");
    EXPECT_EQ(env, nullptr);
    env_rm_entry(nullptr, "A");
}

// After the last node goes, the new entry must be linked behind A. An append that still relied on
// the removed B would lose C or write to freed memory.
TEST(EnvRmEntry, TailRemovalThenAppendKeepsListSound) {
    EnvList list({"A=1", "B=2"});
    env_rm_entry(&list.head, "B");
    ASSERT_NE(env_set_entry(&list.head, strdup("C"), strdup("3")), nullptr);
    EXPECT_EQ(pairs_of(list.head), (Pairs{{"A", "1"}, {"C", "3"}}));
}

TEST(EnvpFromEnv, EmptyListGivesOnlyTerminator) {
    char **envp = envp_from_env(nullptr);
    ASSERT_NE(envp, nullptr);
    EXPECT_EQ(envp[0], nullptr);
    envp_destroy(envp);
}

// The list does not remember that "B" came without "=": it holds an empty value, so the entry
// comes back as "B=".
TEST(EnvpFromEnv, JoinsInListOrder) {
    EnvList list({"A=1", "B", "C=x=y"});
    char **envp = envp_from_env(list.head);
    ASSERT_NE(envp, nullptr);
    EXPECT_EQ(strings_of(envp), (std::vector<std::string>{"A=1", "B=", "C=x=y"}));
    envp_destroy(envp);
}

// The packed array a program is started with holds what envp_from_env holds, in one block.
TEST(EnvpPackedFromEnv, SameStringsAsTheJoinedArrayInOneBlock) {
    EnvList empty({});
    char **none = envp_packed_from_env(empty.head);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none[0], nullptr);
    // A packed array is released by a single free, unlike the result of envp_from_env, which goes
    // to envp_destroy.
    free(none);
    std::vector<std::string> entries = {"A=1", "B", "C=x=y",
                                        "EMPTY=", "LONG=" + std::string(5000, 'l')};
    // Adds values of every length from 0 to 99 next to the 5000-character one, so that string
    // starts fall at many different offsets in the block.
    for (int i = 0; i < 100; ++i)
        entries.push_back("V" + std::to_string(i) + "=" + std::string(static_cast<size_t>(i), 'v'));
    std::vector<const char *> texts;
    for (const std::string &e : entries)
        texts.push_back(e.c_str());
    EnvList list(texts);
    char **joined = envp_from_env(list.head);
    char **packed = envp_packed_from_env(list.head);
    ASSERT_NE(joined, nullptr);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(strings_of(packed), strings_of(joined));
    envp_destroy(joined);
    free(packed); // one block: a leak checker would see anything else
}

// The kept array is the same one while nothing changes, and after every kind of change (a
// new variable, a new value, a removal, the list destroyed and another made) the current one.
TEST(EnvpPackedKept, FollowsEveryChangeOfTheList) {
    char *start[] = {const_cast<char *>("A=1"), const_cast<char *>("B=2"), nullptr};
    // The list must be built before start is reused for nothing else; from here on env is the only
    // handle to it, and its head may change with each call below.
    t_env *env = env_from_process(start);
    char **first = envp_packed_kept(env);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(strings_of(first), (std::vector<std::string>{"A=1", "B=2"}));
    // The same pointer, not just equal strings: without a change the array is not built again. The
    // test never frees these arrays, and it does not read first again once the list has changed.
    EXPECT_EQ(envp_packed_kept(env), first);
    (void)env_get_val(env, "A"); // a lookup changes nothing
    EXPECT_EQ(envp_packed_kept(env), first);
    ASSERT_NE(env_set_entry(&env, strdup("C"), strdup("3")), nullptr);
    EXPECT_EQ(strings_of(envp_packed_kept(env)), (std::vector<std::string>{"A=1", "B=2", "C=3"}));
    // A replaced value changes neither the number of nodes nor their order, so the kept array must
    // follow values as well as additions and removals.
    ASSERT_NE(env_set_entry(&env, strdup("A"), strdup("new")), nullptr);
    EXPECT_EQ(strings_of(envp_packed_kept(env)), (std::vector<std::string>{"A=new", "B=2", "C=3"}));
    env_rm_entry(&env, "B");
    EXPECT_EQ(strings_of(envp_packed_kept(env)), (std::vector<std::string>{"A=new", "C=3"}));
    env_rm_entry(&env, "A"); // the head
    EXPECT_EQ(strings_of(envp_packed_kept(env)), (std::vector<std::string>{"C=3"}));
    env_destroy(env);
    // If the new list lands at the old address, recognising it by address alone would bring back
    // the stale array with C=3.
    char *again[] = {const_cast<char *>("D=4"), nullptr};
    env = env_from_process(again); // may well be where the last list was
    EXPECT_EQ(strings_of(envp_packed_kept(env)), (std::vector<std::string>{"D=4"}));
    // A null list still gives an array, holding only the terminator; strings_of would dereference
    // null otherwise.
    EXPECT_EQ(strings_of(envp_packed_kept(nullptr)), std::vector<std::string>{});
    env_destroy(env);
}

struct SplitCase {
    const char *line;
    const char *key; // null: expected null
    const char *value;
};

class EnvpSplit : public ::testing::TestWithParam<SplitCase> {};

// Both functions return strings the caller must free. In the null cases the two calls to free do
// nothing.
TEST_P(EnvpSplit, KeyAndValue) {
    const SplitCase &c = GetParam();
    char *key = envp_get_key(c.line);
    char *value = envp_get_val(c.line);
    if (c.key == nullptr)
        EXPECT_EQ(key, nullptr);
    else
        EXPECT_STREQ(key, c.key);
    if (c.value == nullptr)
        EXPECT_EQ(value, nullptr);
    else
        EXPECT_STREQ(value, c.value);
    free(key);
    free(value);
}

// Splitting does not judge names: "=x" gives an empty key, although env_from_envp refuses such an
// entry. NAME and NAME= give the same result, while an empty or null line gives null for both
// parts.
INSTANTIATE_TEST_SUITE_P(Table, EnvpSplit,
                         ::testing::Values(SplitCase{"NAME", "NAME", ""},
                                           SplitCase{"NAME=", "NAME", ""}, SplitCase{"=x", "", "x"},
                                           SplitCase{"C=x=y", "C", "x=y"},
                                           SplitCase{"", nullptr, nullptr},
                                           SplitCase{nullptr, nullptr, nullptr}));

// The repeated A replaces the first one's value, so three entries make two nodes.
TEST(EnvSize, CountsNodes) {
    EXPECT_EQ(env_get_size(nullptr), 0u);
    EnvList list({"A=1", "B=2", "A=3"});
    EXPECT_EQ(env_get_size(list.head), 2u);
}

TEST(EnvDestroy, AcceptsNull) {
    env_destroy(nullptr);
    env_destroy_node(nullptr);
    envp_destroy(nullptr);
}

// Lookups go through an index of the list: against a plain model, through settings that
// grow it past its table, replacements, removals (the head's too) and two lists in turn,
// every key is found with its value and the list keeps the order of first setting.
TEST(EnvIndex, AgreesWithTheListThroughChanges) {
    // Half the keys come from a process environment (values replaced and nodes removed one by
    // one), the rest are set later.
    std::vector<std::string> initial;
    // The model is a plain vector searched from the start, kept in the order the list should have.
    std::vector<std::pair<std::string, std::string>> model;
    // Even numbers only, K0 to K298, so 150 keys exist at the start and the odd ones first appear
    // through env_set_entry.
    for (int k = 0; k < 300; k += 2) {
        initial.push_back("K" + std::to_string(k) + "=start" + std::to_string(k));
        model.emplace_back("K" + std::to_string(k), "start" + std::to_string(k));
    }
    std::vector<char *> envp;
    for (std::string &entry : initial)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    t_env *env = env_from_process(envp.data());
    t_env *other = nullptr;
    unsigned seed = 99;
    for (int step = 0; step < 4000; step++) {
        // The seed is fixed and unsigned arithmetic wraps, so every run makes the same 4000 steps
        // and a failure can be repeated.
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly, so they are shifted out. The first step
        // turns 99 into 1873839200, which picks K284; the removal test then gives 1787 % 5 = 2, so
        // K284 is set to "0" in place of "start284".
        const std::string key = "K" + std::to_string((seed >> 8) % 300);
        const std::string value = std::to_string(step);
        // Ends equal to model.size() when the key is absent, which both branches below test for.
        size_t at = 0;
        while (at < model.size() && model[at].first != key)
            at++;
        const bool removal = (seed >> 20) % 5 == 0;
        if (removal) {
            // Also called for keys that are not there, in which case neither the list nor the
            // model may change.
            env_rm_entry(&env, key.c_str());
            if (at < model.size())
                model.erase(model.begin() + static_cast<long>(at));
        } else {
            ASSERT_NE(env_set_entry(&env, strdup(key.c_str()), strdup(value.c_str())), nullptr);
            // A known key keeps its place. One that was removed earlier counts as new and goes to
            // the end, in the model as in the list.
            if (at < model.size())
                model[at].second = value;
            else
                model.emplace_back(key, value);
        }
        if (step % 7 == 0) { // another list looked up in between takes the index
            ASSERT_NE(env_set_entry(&other, strdup(key.c_str()), strdup("x")), nullptr);
        }
        // Looked up right after the change, and on every seventh step after the other list was
        // touched, so an index still describing that list or the state before the change would
        // give a wrong answer.
        const char *found = env_get_val(env, key.c_str());
        if (removal)
            ASSERT_EQ(found, nullptr) << key;
        else
            ASSERT_STREQ(found, value.c_str()) << key;
    }
    // The steps check one key each; this compares the whole list, including its order and the keys
    // no recent step touched.
    EXPECT_EQ(pairs_of(env), model);
    for (const auto &[key, value] : model)
        EXPECT_STREQ(env_get_val(env, key.c_str()), value.c_str());
    EXPECT_EQ(env_get_val(env, "K9999"), nullptr);
    env_destroy(env);
    env_destroy(other);
}

} // namespace

// Shared records: the interpreter record, the command tree, redirections, the
// executors' return convention and the saved standard descriptors.
#pragma once
#include "env.h"
#include "vx_line_arena.h"
#include "wordlist.h"
#include "wordsplit.h"

// What a parse is for, which decides what a here-document operator does with its body: the
// shell's (a document for the line to run), the parse driver's (a file in /tmp, kept), a check
// that runs nothing (read and dropped, no file), or a probe at the terminal that only finds
// whether the line parses (left unread: what is typed next may be a command again).
typedef enum e_parse_mode : unsigned char {
    VX_PARSE_SHELL = 0,
    VX_PARSE_DRIVER = 1,
    VX_PARSE_CHECK = 2,
    VX_PARSE_PROBE = 3,
} t_parse_mode;

struct s_vandrilox;
struct s_worddesc;
struct s_redirect;

// How the parse reaches the here-document reader, which sits above it: the bodies are read
// while the line is parsed, but by the executing side's module. Set by whoever sets up the
// line (here_doc_reader_attach).
typedef struct s_body_reader {
    // here_doc: reads the body delimited by marker; the document's path, or null.
    char *(*read)(struct s_worddesc *marker, int infd, struct s_vandrilox *app);
    // here_doc_drop_body: reads the body through target and drops it.
    void (*drop)(const struct s_worddesc *target, int infd, struct s_vandrilox *app);
    // here_doc_files_bind_last: the document read last is the one redir reads.
    void (*bind_last)(const struct s_redirect *redir);
} t_body_reader;

// An entry of the list below: the here-document module's own (here_doc_files.cpp).
struct s_here_doc_entry;

// The line's here-documents still pending, one entry each, in the order they were read. Only
// the here-document module reads and changes it, through the line record the reader is
// attached to (here_doc_reader_attach); a fatal signal's handler walks it too: an entry is
// complete before length counts it, and a grown array is in place before the old one is freed.
typedef struct s_here_docs {
    struct s_here_doc_entry *items;
    size_t length;
    size_t capacity;
    size_t cursor;      // where the next redirection's entry is looked for first
    size_t memory_open; // memory documents the list holds
    bool memory;        // bodies go to memory documents (the shell's choice)
} t_here_docs;

// The line being read and run. The command loop (the parse driver for its one line) sets it
// before the parse and resets it when the line is done; see ARCHITECTURE.md for who changes
// which field.
typedef struct s_line {
    const char *text; // the line as read; null where the parse was given it to consume
    t_parse_mode mode;
    // A script's mode of reading lines already lets an interrupt end a body: bodies are read
    // in it, with no switch of signal modes per document.
    bool bodies_in_line_mode;
    // Set in a child that an executor forked for a pipeline side or a group: when the tree
    // returns, this process is not the shell and ends.
    bool in_child;
    // Where the tokens of `text` stand in it, noted by the tokenizer when the parse is given
    // the loop's line; the room stays from line to line (the command loop releases it at the
    // end).
    t_token_places places;
    // The line's here-documents ended the reading of input (an interrupt, a read failure:
    // nothing more of the line's input is read), and one of them was given up by an
    // interrupt (130 for the line, not 1). Set by the here-document reader, cleared by each
    // parse.
    bool bodies_stopped;
    bool body_interrupted;
    // The group depth of the parse under way, and whether a group went deeper than allowed;
    // the parse alone changes them (cleared at its start).
    int depth;
    bool too_deep;
    // A child of the line was killed from the keyboard (an interrupt, a quit): at a terminal
    // the prompt then starts on a fresh line. Set by the wait for a child.
    bool killed_by_keyboard;
    // The column the line's syntax error points at (the token the grammar stopped at, the
    // quote left open, or the end of the line), set by the parse; k_no_place when none.
    size_t error_column;
    // The here-document reader the parse calls for each operator; null in a record built
    // without one (some tests'), whose parse fails a line with a here-document.
    const t_body_reader *bodies;
    // The here-documents read for the line and not yet opened, taken or removed; the room
    // stays from line to line (here_doc_reader_detach frees it).
    t_here_docs here_docs;
    // Where the line's records start in the line arena: the end of the line, and the probe
    // before its second parse, give back everything taken after it.
    t_line_mark mark;
} t_line;

typedef struct s_vandrilox {
    t_env *env;
    int lines_read;
    int last_return_value;
    bool debug;
    bool exec;
    // -e: a line whose status is not 0 ends the shell (a failure left of && or || aside).
    bool errexit;
    // -x: each simple command's words are written to standard error before it runs.
    bool xtrace;
    t_line line;
} t_vandrilox;

typedef enum e_cmd_type : unsigned char {
    VX_CONNECTION = 0,
    VX_GROUP = 1,
    VX_SIMPLE = 2,
} t_cmd_type;

typedef enum e_connector : unsigned char {
    VX_INVALID_CONNECTOR = 0,
    VX_PIPE = 1,
    VX_AND = 2,
    VX_OR = 3,
} t_connector;

typedef enum e_redir_type : unsigned char {
    VX_INVALID_REDIR = 0,
    VX_OUTPUT_TRUNC_REDIR = 1,
    VX_OUTPUT_APPEND_REDIR = 2,
    VX_INPUT_REDIR = 3,
    VX_HEREDOC = 4,
} t_redir_type;

// A redirection kind is its operator's token type minus 6.
static_assert(VX_OUTPUT_TRUNC_REDIR == OUT_TRUNC_REDIR_TOKEN - 6);
static_assert(VX_OUTPUT_APPEND_REDIR == OUT_APPEND_REDIR_TOKEN - 6);
static_assert(VX_INPUT_REDIR == IN_REDIR_TOKEN - 6);
static_assert(VX_HEREDOC == HERE_DOC_REDIR_TOKEN - 6);

typedef union u_redirectee {
    int dest;
    t_worddesc *filename;
} t_redirectee;

// Packed, so that the fields around `next` leave no padding: 45 bytes instead of 56 for
// each redirection of a long line (the enums take a byte). Nothing takes the address of a
// field.
typedef struct __attribute__((packed)) s_redirect {
    t_redir_type type;
    struct s_redirect *next;
    int source;
    int open_flags;
    int c_flags;
    t_redirectee redirectee;
    char *unexpanded_filename;
    char *here_doc_eof;
} t_redirect;
static_assert(sizeof(t_redirect) == 45);

struct s_connec_cmd;
struct s_group_cmd;
struct s_simple_cmd;

union u_value {
    struct s_connec_cmd *connection;
    struct s_group_cmd *group;
    struct s_simple_cmd *simple;
};

// The tree's nodes and connections are packed too (17 bytes each, where padding made them
// 24), and the line arena places records without alignment byte to byte: a long line has
// several of each per command. Nothing takes the address of a field.
typedef struct __attribute__((packed)) s_cmd {
    t_cmd_type type;
    int flags;
    int line;
    union u_value value;
} t_cmd;
static_assert(sizeof(t_cmd) == 17);

typedef struct __attribute__((packed)) s_connec_cmd {
    t_cmd *first;
    t_cmd *second;
    t_connector connector;
} t_connec_cmd;
static_assert(sizeof(t_connec_cmd) == 17);

typedef struct s_group_cmd {
    t_cmd *cmd;
    t_redirect *redirects;
} t_group_cmd;

// Packed like the tree's nodes (20 bytes, where padding made it 24): its users take copies of
// the list heads, never the fields' addresses.
typedef struct __attribute__((packed)) s_simple_cmd {
    int line;
    t_wordlist *words;
    t_redirect *redirections;
} t_simple_cmd;
static_assert(sizeof(t_simple_cmd) == 20);

typedef enum e_subprocess {
    SUBPROCESS = 0,
    PARENTPROCESS = 1,
} t_subprocess;

typedef struct s_std_fds {
    int stdin;
    int stdout;
    int stderr;
} t_std_fds;

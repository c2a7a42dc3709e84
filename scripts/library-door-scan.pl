#!/usr/bin/perl
# library-door-scan.pl: finds file-system calls that take a path in the sources of the
# programs that change a library (the administration tool, the installer, the catalogue
# and the export), outside the library door (subs_library).
#
#   library-door-scan.pl <allow-list> <source root> <directory>...
#   library-door-scan.pl --self-test
#
# Every call of a path-taking system call (open, fopen, stat, rename, unlink, realpath,
# opendir, mkdir, ... and the *at calls given AT_FDCWD), every stream class that opens a
# path, every helper of tavre_subs that takes a path, the rooted walk used on its own, and
# a child program started in a directory named by path is a finding, unless the allow-list
# names the function it is in.  The allow-list has two kinds of entries:
#
#   outside  <file>:<function>  <why the paths used there are not inside a library>
#   pending  <file>:<function>  <what still has to go through the door there>
#
# "pending" entries are the sites that have not been moved to the door yet; the list is
# kept apart so that it can only shrink.  The status is 1 when a finding is not allowed
# (each printed as "<file>:<line>: <function>: <call>") or the allow-list is malformed,
# 0 otherwise.  Entries that match nothing are reported as notes.
use strict;
use warnings;

# Path-taking calls of the C library and the system, called as free functions (plain,
# "::" or "std::").
my @PATH_CALLS = qw(
    open open64 fopen fopen64 freopen creat creat64 stat stat64 lstat lstat64 access euidaccess eaccess
    rename unlink remove rmdir mkdir mkfifo mknod chmod chown lchown truncate truncate64 link symlink
    readlink realpath canonicalize_file_name opendir scandir glob nftw ftw chdir chroot mkstemp mkstemps
    mkostemp mkdtemp tmpnam tempnam utime utimes lutimes statvfs statfs dlopen pathconf
);
# Calls that take a directory descriptor and a name: a finding when given AT_FDCWD.
my @AT_CALLS = qw(
    openat openat2 fstatat fstatat64 newfstatat statx unlinkat renameat renameat2 mkdirat mkfifoat mknodat
    linkat symlinkat readlinkat fchmodat fchownat faccessat utimensat
);
# Helpers of tavre_subs that take a path (qualified or not).
my @SUBS_CALLS = qw(
    subs_open_regular subs_fopen_regular subs_read_file subs_open_write subs_fopen_write subs_remove_tree
    subs_remove_below subs_copy_file subs_create_dirs subs_sync_parent subs_sync_directory
    subs_remove_stale_temporaries subs_zip_list
);
# Types that reach files by path: the streams of the C++ library, the file-system
# library, the path-taking replacement writer and the rooted walk on its own.
my @PATH_TYPES = qw(
    std::ifstream std::ofstream std::fstream std::filesystem ifstream ofstream fstream SubsReplaceFile SubsRoot
);

my %path_call = map { $_ => 1 } @PATH_CALLS;
my %at_call = map { $_ => 1 } @AT_CALLS;
my %subs_call = map { $_ => 1 } @SUBS_CALLS;
my $call_names = join('|', sort { length($b) <=> length($a) } (@PATH_CALLS, @AT_CALLS, @SUBS_CALLS));
my $type_names = join('|', map { quotemeta } sort { length($b) <=> length($a) } @PATH_TYPES);
my %not_a_type = map { $_ => 1 } qw(return throw else do case co_return co_yield);

# The source with comments, string and character literals and preprocessor lines
# blanked out; line breaks are kept so that line numbers stay right.
sub clean {
    my ($text) = @_;
    my $out = '';
    my $n = length $text;
    my $i = 0;
    my $line_start = 1;
    while ($i < $n) {
        my $c = substr($text, $i, 1);
        pos($text) = $i;
        if ($line_start && $text =~ /\G[ \t]*#/gc) {
            # A preprocessor line, with its continuations.
            pos($text) = $i;
            $text =~ /\G((?:[^\n\\]|\\.|\\\n)*)/gcs;
            my $directive = $1;
            (my $blank = $directive) =~ s/[^\n]/ /g;
            $out .= $blank;
            $i += length $directive;
            next;
        }
        $line_start = 0 if $c ne ' ' && $c ne "\t";
        if ($c eq "\n") {
            $out .= $c;
            $i++;
            $line_start = 1;
        } elsif (substr($text, $i, 2) eq '//') {
            my $end = index($text, "\n", $i);
            $end = $n if $end < 0;
            $out .= ' ' x ($end - $i);
            $i = $end;
        } elsif (substr($text, $i, 2) eq '/*') {
            my $end = index($text, '*/', $i + 2);
            $end = $end < 0 ? $n : $end + 2;
            (my $blank = substr($text, $i, $end - $i)) =~ s/[^\n]/ /g;
            $out .= $blank;
            $i = $end;
        } elsif ($c eq 'R' && substr($text, $i) =~ /^R"([^(\s]*)\(/ && ($i == 0 || substr($text, $i - 1, 1) !~ /\w/)) {
            my $close = ")$1\"";
            my $end = index($text, $close, $i);
            $end = $end < 0 ? $n : $end + length $close;
            (my $blank = substr($text, $i, $end - $i)) =~ s/[^\n]/ /g;
            $out .= $blank;
            $i = $end;
        } elsif ($c eq '"' || ($c eq "'" && !($i > 0 && substr($text, $i - 1, 1) =~ /[0-9a-fA-F]/))) {
            my $j = $i + 1;
            while ($j < $n) {
                my $d = substr($text, $j, 1);
                last if $d eq $c || $d eq "\n";
                $j += $d eq '\\' ? 2 : 1;
            }
            $j++ if $j < $n && substr($text, $j, 1) eq $c;
            $out .= $c . (' ' x ($j - $i - 2)) . $c;
            $i = $j;
        } else {
            $out .= $c;
            $i++;
        }
    }
    return $out;
}

# The name a function definition or an initialised variable gets from the text before its
# opening brace: "Class::method" of "bool Class::method(int a) const", the variable of
# "static const Entry table[] =".
sub scope_name {
    my ($head) = @_;
    $head =~ s/\s+/ /g;
    if ($head =~ /^([^=(]*?)\b((?:[A-Za-z_]\w*::)*(?:operator\s*\S+?|~?[A-Za-z_]\w*))\s*(?:<[^()]*>)?\s*\(/) {
        my $name = $2;
        $name =~ s/\s+//g;
        return ('function', $name);
    }
    return ('init', $1) if $head =~ /([A-Za-z_]\w*)\s*(?:\[[^\]]*\])?\s*=\s*[^=]*$/;
    return ('init', '');
}

# Findings of one source text: a list of [line, function, call].  $defined collects the
# names of the functions the text defines, which shadow calls of the same name.
sub scan_text {
    my ($text) = @_;
    my $code = clean($text);
    my @lines = split /\n/, $code, -1;

    # First pass: the scope of every line's characters, as the enclosing function's name.
    my @stack;          # entries: [kind, name]
    my $head = '';      # the text since the last ';', '{' or '}'
    my @line_function;  # the function (or '') at the start of each line, and changes
    my %defined;
    my @spans;          # per line: list of [column, function] where the scope changes
    for my $l (0 .. $#lines) {
        my $line = $lines[$l];
        my $current = current_function(\@stack);
        push @{ $spans[$l] }, [0, $current];
        for my $col (0 .. length($line) - 1) {
            my $c = substr($line, $col, 1);
            if ($c eq '{') {
                my ($kind, $name);
                my $inside = current_function(\@stack);
                if ($inside ne '' && $stack[-1][0] ne 'class') {
                    ($kind, $name) = ('block', $inside);
                } elsif ($head =~ /\bnamespace\b/ || $head =~ /\bextern\s*$/) {
                    ($kind, $name) = ('namespace', '');
                } elsif ($head !~ /\(/ && $head =~ /\b(?:class|struct|union|enum)\s+(?:class\s+|struct\s+)?([A-Za-z_]\w*)?/) {
                    ($kind, $name) = ('class', $1 // '');
                } else {
                    ($kind, $name) = scope_name($head);
                    if ($kind eq 'function') {
                        my ($class) = grep { $_->[0] eq 'class' } reverse @stack;
                        (my $last = $name) =~ s/.*:://;
                        $defined{$last} = 1;
                        $name = "$class->[1]::$name" if $class && $class->[1] ne '' && $name !~ /::/;
                    } elsif ($name eq '' && @stack && $stack[-1][0] eq 'init') {
                        $name = $stack[-1][1];
                    }
                    $kind = 'function' if $kind eq 'init' && $name ne '';
                }
                push @stack, [$kind, $name];
                $head = '';
                push @{ $spans[$l] }, [$col, current_function(\@stack)];
            } elsif ($c eq '}') {
                pop @stack;
                $head = '';
                push @{ $spans[$l] }, [$col, current_function(\@stack)];
            } elsif ($c eq ';') {
                $head = '';
            } else {
                $head .= $c;
            }
        }
        $head .= ' ';
    }

    my %commands = map { $_ => 1 } $code =~ /\bSubsChildCommand\s*[&*]?\s*(\w+)/g;
    my @findings;
    for my $l (0 .. $#lines) {
        my $line = $lines[$l];
        while ($line =~ /(?<![\w.])((?:::|std::|(?:[A-Za-z_]\w*::)+)?)($call_names)\s*\(/g) {
            my ($qualifier, $name) = ($1, $2);
            my $start = $-[0];
            my $after = $+[0];
            next if $start >= 2 && substr($line, $start - 2, 2) eq '->';
            my $before = substr($line, 0, $start);
            $before = join(' ', @lines[($l > 3 ? $l - 3 : 0) .. $l - 1], $before) if $before =~ /^\s*$/ && $l > 0;
            my ($previous) = $before =~ /(\S+)\s*$/;
            $previous //= '';
            if ($subs_call{$name}) {
                next if $qualifier ne '' && $qualifier ne '::';
            } else {
                # A member of some class or namespace other than the C library's.
                next if $qualifier ne '' && $qualifier ne '::' && $qualifier ne 'std::';
                # A declaration or definition ("int open(", "FILE *fopen(").
                next if $previous =~ /(?:^|[^\w])([A-Za-z_]\w*)$/ && !$not_a_type{$1};
                next if $previous =~ /^[A-Za-z_][\w:]*<.*>$/;
                next if $before =~ /(?:^|[;{}(,])\s*(?:(?:static|const|extern|inline)\s+)*[A-Za-z_][\w:<>]*\s*[*&]\s*$/;
                # A function of this file that has the name.
                next if $qualifier eq '' && $defined{$name};
            }
            if ($at_call{$name}) {
                my $rest = substr($line, $after) . ' ' . join(' ', @lines[$l + 1 .. ($l + 2 > $#lines ? $#lines : $l + 2)]);
                next unless $rest =~ /^\s*AT_FDCWD\b/;
            }
            push @findings, [$l + 1, function_at($spans[$l], $start), "$qualifier$name("];
        }
        while ($line =~ /(?<![\w.:>])($type_names)\b/g) {
            my $type = $1;
            my $start = $-[0];
            push @findings, [$l + 1, function_at($spans[$l], $start), $type];
        }
        # A child program started in a directory named by path (a SubsChildCommand's
        # directory).
        while ($line =~ /\b(\w+)\s*\.\s*directory\s*=(?!=)/g) {
            next unless $commands{$1};
            push @findings, [$l + 1, function_at($spans[$l], $-[0]), "$1.directory ="];
        }
    }
    return @findings;
}

sub current_function {
    my ($stack) = @_;
    for my $entry (reverse @$stack) {
        return $entry->[1] if $entry->[0] ne 'namespace';
    }
    return '';
}

sub function_at {
    my ($spans, $column) = @_;
    my $function = '';
    for my $span (@$spans) {
        last if $span->[0] > $column;
        $function = $span->[1];
    }
    return $function eq '' ? '<file scope>' : $function;
}

sub read_allow_list {
    my ($path, $errors) = @_;
    open(my $in, '<', $path) or die "library-door-scan: cannot read $path: $!\n";
    my %allow;
    while (my $line = <$in>) {
        chomp $line;
        next if $line =~ /^\s*(?:#|$)/;
        if ($line =~ /^(outside|pending)\s+(\S+?):(\S.*?)\s{2,}(\S.*)$/) {
            my ($kind, $file, $function, $reason) = ($1, $2, $3, $4);
            if (exists $allow{"$file:$function"}) {
                push @$errors, "$path:$.: $file:$function is listed twice";
            }
            $allow{"$file:$function"} = { kind => $kind, line => $., used => 0 };
        } else {
            push @$errors, "$path:$.: not \"outside|pending <file>:<function>  <reason>\": $line";
        }
    }
    return %allow;
}

sub self_test {
    # Each case: a source text, and the findings it must give as "line:function:call".
    my @cases = (
        ['stray unlink in a function', "void f(const std::string &p)\n{\n    ::unlink(p.c_str());\n}\n",
         ['3:f:::unlink(']],
        ['plain and std calls', "int g() {\n  int fd = open(\"x\", O_RDONLY);\n  std::remove(\"y\");\n  return fd;\n}\n",
         ['2:g:open(', '3:g:std::remove(']],
        ['members and other namespaces are not the system', "void h(Lib &l) {\n  l.stat(\"a\", st);\n  p->open(\"b\");\n  SubsLibrary::open(x);\n  table.remove(1);\n}\n",
         []],
        ['declarations and definitions are not calls', "bool open(const std::string &root);\nFILE *fopen(const char *p);\nint Foo::stat(int) const { return 0; }\n",
         []],
        ['a function of the file shadows the name', "struct T {\n  void remove(int i) { }\n  void run() { remove(3); ::remove(\"z\"); }\n};\n",
         ['3:T::run:::remove(']],
        ['comments and strings are not code', "void k() {\n  // unlink(path);\n  puts(\"stat(x)\"); /* open( */\n}\n", []],
        ['at calls only with the working directory', "void m(int d) {\n  openat(d, \"n\", O_RDONLY);\n  unlinkat(AT_FDCWD, p, 0);\n}\n",
         ['3:m:unlinkat(']],
        ['helpers and types that take a path', "namespace {\nvoid n() {\n  subs_remove_tree(p);\n  std::ifstream in(p);\n  SubsReplaceFile file;\n}\n}\n",
         ['3:n:subs_remove_tree(', '4:n:std::ifstream', '5:n:SubsReplaceFile']],
        ['a child started in a directory by path', "void c() {\n  SubsChildCommand cmd;\n  cmd.directory = dir;\n  if (cmd.directory == x) {}\n  place.directory = root.open_below(p);\n}\n",
         ['3:c:cmd.directory =']],
        ['a call in a lambda belongs to the enclosing function', "int q() {\n  auto f = [&](const char *x) {\n    return access(x, F_OK);\n  };\n  return f(\"a\");\n}\n",
         ['3:q:access(']],
        ['a struct parameter does not make a class', "pid_t holder(const struct stat &file)\n{\n  std::ifstream locks(\"/proc/locks\");\n}\n",
         ['3:holder:std::ifstream']],
        ['a member of a class body', "class Reader {\npublic:\n  explicit Reader(const char *p) : fd_(open(p, O_RDONLY)) {\n    stat(p, &st_);\n  }\n  SubsRoot root_;\n};\n",
         ['3:Reader:open(', '4:Reader::Reader:stat(', '6:Reader:SubsRoot']],
        ['an initialiser at file scope', "static const int fd = open(\"/dev/null\", O_RDONLY);\nstatic Table t = {\n  { stat(\"x\", &s) },\n};\n",
         ['1:<file scope>:open(', '3:t:stat(']],
        ['member function definitions outside the class', "bool Walker::go(int a) const\n{\n  return rename(a, b) == 0;\n}\nWalker::Walker(int a) : x_(a)\n{\n  mkdir(\"d\", 0700);\n}\n",
         ['3:Walker::go:rename(', '7:Walker::Walker:mkdir(']],
    );
    my $failed = 0;
    for my $case (@cases) {
        my ($title, $source, $expected) = @$case;
        my @got = map { "$_->[0]:$_->[1]:$_->[2]" } scan_text($source);
        my $got = join(', ', @got);
        my $want = join(', ', @$expected);
        if ($got ne $want) {
            print "self-test \"$title\": found [$got], expected [$want]\n";
            $failed = 1;
        }
    }
    print $failed ? "self-test failed\n" : "self-test passed (" . scalar(@cases) . " cases)\n";
    return $failed;
}

if (@ARGV == 1 && $ARGV[0] eq '--self-test') {
    exit self_test();
}
if (@ARGV < 3) {
    print STDERR "usage: library-door-scan.pl <allow-list> <source root> <directory>...\n"
        . "       library-door-scan.pl --self-test\n";
    exit 2;
}
my ($allow_path, $root, @directories) = @ARGV;
my @errors;
my %allow = read_allow_list($allow_path, \@errors);

my @files;
for my $directory (@directories) {
    opendir(my $dir, "$root/$directory") or die "library-door-scan: cannot list $root/$directory: $!\n";
    push @files, map { "$directory/$_" } sort grep { /\.(?:cpp|cc|h|hpp)$/ && -f "$root/$directory/$_" } readdir $dir;
    closedir $dir;
}
die "library-door-scan: no source file found\n" unless @files;

my $findings = 0;
for my $file (@files) {
    open(my $in, '<', "$root/$file") or die "library-door-scan: cannot read $root/$file: $!\n";
    local $/;
    my $text = <$in>;
    close $in;
    for my $finding (scan_text($text)) {
        my ($line, $function, $call) = @$finding;
        my $entry = $allow{"$file:$function"};
        if ($entry) {
            $entry->{used}++;
            next;
        }
        print "$file:$line: $function: $call on a path outside the library door\n";
        $findings++;
    }
}
for my $key (sort { $allow{$a}{line} <=> $allow{$b}{line} } keys %allow) {
    next if $allow{$key}{used};
    print "note: $allow_path:$allow{$key}{line}: $key ($allow{$key}{kind}) matches no call any more\n";
}
my @pending = grep { $allow{$_}{kind} eq 'pending' && $allow{$_}{used} } sort keys %allow;
print "not yet through the door: " . scalar(@pending) . " function(s) of the pending list\n" if @pending;
print "$_\n" for @errors;
printf "%d file(s) scanned, %d finding(s) outside the allow-list\n", scalar(@files), $findings;
exit($findings || @errors ? 1 : 0);

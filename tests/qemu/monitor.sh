#!/usr/bin/env bash
# Sends commands to a QEMU human monitor on a unix socket, one after the
# other, each answered before the next: monitor.sh SOCKET "eject -f floppy0"
set -euo pipefail
exec perl -MIO::Socket::UNIX -e '
  my $socket = IO::Socket::UNIX->new(Type => SOCK_STREAM(), Peer => shift @ARGV)
    or die "monitor: cannot connect: $!\n";
  sub answer {
    my $text = "";
    while ($text !~ /\(qemu\) $/) {
      my $got = sysread($socket, my $chunk, 4096);
      die "monitor: connection closed\n" unless $got;
      $text .= $chunk;
    }
    return $text;
  }
  answer();
  for my $command (@ARGV) {
    print $socket "$command\n";
    my $reply = answer();
    # The monitor echoes the command as it redraws its line; keep its answer.
    $reply =~ s/\e\[[0-9;]*[A-Za-z]//g;
    my @lines = grep { !/\Q$command\E|^\(qemu\) $/ && /\S/ } split /\r?\n/, $reply;
    print map { "$_\n" } @lines;
  }' "$@"

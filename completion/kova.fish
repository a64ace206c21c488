# fish completion for kova: its commands, their options and the values of --format.
set -l commands build info extract write read drives ls cp help
complete -c kova -f
complete -c kova -n "not __fish_seen_subcommand_from $commands" -a build -d 'make a self-restoring file from a diskette image'
complete -c kova -n "not __fish_seen_subcommand_from $commands" -a info -d 'show and check what a file holds'
complete -c kova -n "not __fish_seen_subcommand_from $commands" -a extract -d 'write the diskette image a file carries'
complete -c kova -n "not __fish_seen_subcommand_from $commands" -a write -d 'write an image onto a diskette, verified'
complete -c kova -n "not __fish_seen_subcommand_from $commands" -a read -d 'read a diskette into a raw image'
complete -c kova -n "not __fish_seen_subcommand_from $commands" -a drives -d 'list the drive letters and their diskettes'
complete -c kova -n "not __fish_seen_subcommand_from $commands" -a ls -d 'list the files inside a diskette'
complete -c kova -n "not __fish_seen_subcommand_from $commands" -a cp -d 'copy a file or directory out of a diskette'
complete -c kova -n "not __fish_seen_subcommand_from $commands" -a help -d 'the options of one command'
complete -c kova -n "not __fish_seen_subcommand_from $commands" -l help -s h -d 'the usage'
complete -c kova -n "not __fish_seen_subcommand_from $commands" -l version -s V -d 'the version'
complete -c kova -n "__fish_seen_subcommand_from help" -a "build info extract write read drives ls cp"

# Operands are files, and for write and read also drive letters.
complete -c kova -n "__fish_seen_subcommand_from build info extract write ls cp" -F
complete -c kova -n "__fish_seen_subcommand_from write read ls cp" -a "a: b:" -d 'drive letter'
complete -c kova -n "__fish_seen_subcommand_from build info extract write read drives ls cp" -s h -l help -d 'the options'

complete -c kova -n "__fish_seen_subcommand_from build read" -s o -l output -r -F -d 'the file to make'
complete -c kova -n "__fish_seen_subcommand_from build extract read ls cp" -s q -l quiet -d 'no progress'
complete -c kova -n "__fish_seen_subcommand_from build" -l label -r -F -d 'the label text'
complete -c kova -n "__fish_seen_subcommand_from build" -l message -r -F -d 'the message text'
complete -c kova -n "__fish_seen_subcommand_from build" -l references -r -F -d 'the technical references'
complete -c kova -n "__fish_seen_subcommand_from build" -l messages -r -F -d 'the restorers\' texts'
complete -c kova -n "__fish_seen_subcommand_from build" -l stub -r -F -d 'the stub to copy'
complete -c kova -n "__fish_seen_subcommand_from build write read" -l geometry -x -d 'CxHxS[xB]'
complete -c kova -n "__fish_seen_subcommand_from build write" -l allow-bad-sectors -d 'fill bad sectors'
complete -c kova -n "__fish_seen_subcommand_from build info extract write ls cp" -l password -x -d 'the password'
complete -c kova -n "__fish_seen_subcommand_from build info extract write ls cp" -l password-file -r -F -d 'the password in a file'
complete -c kova -n "__fish_seen_subcommand_from info" -l messages -d 'only the message set'
complete -c kova -n "__fish_seen_subcommand_from info drives ls" -l json -d 'a JSON document'
complete -c kova -n "__fish_seen_subcommand_from extract" -l format -x -a "raw imd" -d 'the image format'
complete -c kova -n "__fish_seen_subcommand_from write" -l format -d 'format every track'
complete -c kova -n "__fish_seen_subcommand_from write" -l no-verify -d 'no read-back'
complete -c kova -n "__fish_seen_subcommand_from read" -l map -r -F -d 'list unreadable sectors'

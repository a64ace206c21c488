# fish completion for kova: its commands, their options and the values of --format.
set -l commands build info extract convert write read format drives help
complete -c kova -f
complete -c kova -n "not __fish_seen_subcommand_from $commands" -a build -d 'make a self-restoring file from a diskette image'
complete -c kova -n "not __fish_seen_subcommand_from $commands" -a info -d 'show and check what a file holds'
complete -c kova -n "not __fish_seen_subcommand_from $commands" -a extract -d 'write the diskette image a file carries'
complete -c kova -n "not __fish_seen_subcommand_from $commands" -a convert -d 'write a diskette image in another format'
complete -c kova -n "not __fish_seen_subcommand_from $commands" -a write -d 'write an image onto a diskette, verified'
complete -c kova -n "not __fish_seen_subcommand_from $commands" -a read -d 'read a diskette into a raw image'
complete -c kova -n "not __fish_seen_subcommand_from $commands" -a format -d 'format a diskette, with an empty FAT12 filesystem'
complete -c kova -n "not __fish_seen_subcommand_from $commands" -a drives -d 'list the drive letters and their diskettes'
complete -c kova -n "not __fish_seen_subcommand_from $commands" -a help -d 'the options of one command'
complete -c kova -n "not __fish_seen_subcommand_from $commands" -l help -s h -d 'the usage'
complete -c kova -n "not __fish_seen_subcommand_from $commands" -l version -s V -d 'the version'
complete -c kova -n "__fish_seen_subcommand_from help" -a "build info extract convert write read format drives"

# Operands are files, and for write and read also drive letters.
complete -c kova -n "__fish_seen_subcommand_from build info extract convert write" -F
complete -c kova -n "__fish_seen_subcommand_from write read format" -a "a: b:" -d 'drive letter'
complete -c kova -n "__fish_seen_subcommand_from build info extract convert write read format drives" -s h -l help -d 'the options'

complete -c kova -n "__fish_seen_subcommand_from build read" -s o -l output -r -F -d 'the file to make'
complete -c kova -n "__fish_seen_subcommand_from build extract convert read format" -s q -l quiet -d 'no progress'
complete -c kova -n "__fish_seen_subcommand_from build" -l label -r -F -d 'the label text'
complete -c kova -n "__fish_seen_subcommand_from build" -l message -r -F -d 'the message text'
complete -c kova -n "__fish_seen_subcommand_from build" -l references -r -F -d 'the technical references'
complete -c kova -n "__fish_seen_subcommand_from build" -l messages -r -F -d 'the restorers\' texts'
complete -c kova -n "__fish_seen_subcommand_from build" -l stub -r -F -d 'the stub to copy'
complete -c kova -n "__fish_seen_subcommand_from build convert write read format" -l geometry -x -d 'CxHxS[xB]'
complete -c kova -n "__fish_seen_subcommand_from build convert write" -l allow-bad-sectors -d 'fill bad sectors'
complete -c kova -n "__fish_seen_subcommand_from build info extract convert write" -l password -x -d 'the password'
complete -c kova -n "__fish_seen_subcommand_from build info extract convert write" -l password-file -r -F -d 'the password in a file'
complete -c kova -n "__fish_seen_subcommand_from info" -l messages -d 'only the message set'
complete -c kova -n "__fish_seen_subcommand_from info drives" -l json -d 'a JSON document'
# The format names come from kova itself, the first word of each line of `kova convert --formats`.
complete -c kova -n "__fish_seen_subcommand_from extract convert" -l format -x -a "(kova convert --formats 2>/dev/null | string split -n -f1 ' ')" -d 'the image format'
complete -c kova -n "__fish_seen_subcommand_from convert" -l formats -d 'list the image formats'
complete -c kova -n "__fish_seen_subcommand_from write" -l format -d 'format every track'
complete -c kova -n "__fish_seen_subcommand_from write format" -l no-verify -d 'no read-back'
complete -c kova -n "__fish_seen_subcommand_from read" -l map -r -F -d 'a ddrescue mapfile to keep and resume'
complete -c kova -n "__fish_seen_subcommand_from read" -l retries -x -d 'tries again per track and sector'
complete -c kova -n "__fish_seen_subcommand_from read" -l cylinders -x -d 'A-B: only these cylinders'
complete -c kova -n "__fish_seen_subcommand_from read" -l heads -x -a "0 1" -d 'only this head'
complete -c kova -n "__fish_seen_subcommand_from read" -l keep-going -d 'read on through tracks that give nothing'
complete -c kova -n "__fish_seen_subcommand_from format" -l format -x -a "160K 180K 320K 360K 640K 720K 1.2M 1232K 1.44M 2.88M" -d 'the diskette format'
complete -c kova -n "__fish_seen_subcommand_from format" -l label -x -d 'the volume label'
complete -c kova -n "__fish_seen_subcommand_from format" -l serial -x -d 'the volume serial'
complete -c kova -n "__fish_seen_subcommand_from format" -l no-filesystem -d 'format only'

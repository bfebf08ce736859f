# Fish completion of ferrolo: its options, and folders for SOURCE... and PACKAGE_LOCATION
# (folders and .zpk archives after --verify, which takes only --json and --quiet).
function __ferrolo_verifying
    contains -- --verify (commandline -opc)
end

function __ferrolo_folders_and_archives
    set -l token (commandline -ct)
    __fish_complete_directories $token
    for archive in $token*.zpk
        echo $archive
    end
end

complete -c ferrolo -f
complete -c ferrolo -n 'not __ferrolo_verifying' -a '(__fish_complete_directories (commandline -ct))'
complete -c ferrolo -n __ferrolo_verifying -a '(__ferrolo_folders_and_archives)'
complete -c ferrolo -n 'not __ferrolo_verifying' -l global -d 'Make the Global archive instead of a package folder'
complete -c ferrolo -n 'not __ferrolo_verifying' -s y -l yes -d 'Answer Yes to every question'
complete -c ferrolo -n 'not __ferrolo_verifying' -l force -d 'With --yes, also empty a folder with sites this program did not pack from SOURCE'
complete -c ferrolo -n 'not __ferrolo_verifying' -s n -l dry-run -d 'Check everything a run would check and write nothing'
complete -c ferrolo -l json -d 'Print one JSON document on standard output'
complete -c ferrolo -s q -l quiet -d 'Print only errors, and no progress line'
complete -c ferrolo -n 'not __ferrolo_verifying' -l remember -d 'Store the two folders for the window'
complete -c ferrolo -n 'not __ferrolo_verifying' -l checksums -d 'Write SHA256SUMS of every file into the package folder'
complete -c ferrolo -n 'not __ferrolo_verifying' -l full -d 'Copy every file anew, keeping nothing of the earlier package'
complete -c ferrolo -n 'not __ferrolo_verifying' -l verify -d 'Check a package folder or a .zpk archive and write nothing'
complete -c ferrolo -n 'not __ferrolo_verifying' -l version -d 'Print the version and exit'
complete -c ferrolo -n 'not __ferrolo_verifying' -s h -l help -d 'Print the usage and exit'
